#include "pinyinchar.h"

#include "frminput2019.h"

#include <QPushButton>

namespace {

// The 26 captions of each symbol page, by the number in the key's name.
const char *const kPage1[26] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "~", "@", "\xEF\xBF\xA5", "-", "_", "/",
    "\\", "|", "\"", "'", ".", ",", ":", ";", "?", "!"};
const char *const kPage2[26] = {
    "=", "$", "%", "^", "&&", "*", "(", ")", "#", "+", "[", "]", "{", "}", "<", ">",
    "\xE2\x80\xA6", "`", "\xE2\x80\x9C", "\xE2\x80\x98", "\xE3\x80\x82", "\xEF\xBC\x8C",
    "\xEF\xBC\x9A", "\xEF\xBC\x9B", "\xEF\xBC\x9F", "\xEF\xBC\x81"};
const char *const kPage3[26] = {
    "\xEF\xBC\x9E", "\xE3\x80\x90", "\xE3\x80\x91", "\xEF\xBD\x9B", "\xEF\xBD\x9D", "\xE3\x80\x8A",
    "\xE3\x80\x8B", "\xEF\xBC\x88", "\xEF\xBC\x89", "\xEF\xBC\x9C", "\xE2\x86\x91", "\xE2\x86\x93",
    "\xE2\x86\x90", "\xE2\x86\x92", "^_^", "*_*", "^\xE2\x96\xBD^", "\xE2\x88\xA9_\xE2\x88\xA9",
    "\xE2\x88\x9A", "\xC3\x97", "\xEF\xB9\x8D", "|", "\xE2\x96\xB3", "\xE2\x98\x86", "\xC2\xB1",
    "\xEF\xBF\xA5"};

} // namespace

PinYinChar::PinYinChar(QObject *parent) : QObject(parent) {}

void PinYinChar::setInput(frmInput2019 *input)
{
    this->input = input;
}

void PinYinChar::setBtns(const QList<QPushButton *> &btns)
{
    this->btns = btns;
}

void PinYinChar::setCharType(quint8 charType, QPushButton *btnChar)
{
    if (input)
        input->charType = charType;

    const char *const *page = kPage3;
    QString label = QStringLiteral("3 / 3");
    if (charType == 0) {
        page = kPage1;
        label = QStringLiteral("1 / 3");
    } else if (charType == 1) {
        page = kPage2;
        label = QStringLiteral("2 / 3");
    }
    if (btnChar)
        btnChar->setText(label);

    for (QPushButton *btn : qAsConst(btns)) {
        const QString name = btn->objectName();
        if (name.size() > 5 || !name.startsWith(QLatin1String("btn")))
            continue;
        bool isNumber = false;
        const int index = name.mid(3).toInt(&isNumber);
        if (isNumber && index >= 0 && index < 26)
            btn->setText(QString::fromUtf8(page[index]));
    }
}
