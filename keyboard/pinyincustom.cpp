#include "pinyincustom.h"

#include "frminput2019.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString kSelectFile() { return QStringLiteral("chinese_select.txt"); }

} // namespace

PinYinCustom::PinYinCustom(QObject *parent) : QObject(parent) {}

void PinYinCustom::setInput(frmInput2019 *input)
{
    this->input = input;
}

void PinYinCustom::readChinese()
{
    if (!input)
        return;
    // The learnt list is the user's own once anything was learnt; until then
    // the program's folder may give a starting list.
    QString selectFile = input->userPath + QLatin1Char('/') + kSelectFile();
    if (!QFile::exists(selectFile))
        selectFile = input->dbPath + QLatin1Char('/') + kSelectFile();
    readChinese(selectFile, input->selectKeys, input->selectValues);
    readChinese(input->dbPath + QStringLiteral("/chinese_user.txt"), input->userKeys, input->userValues);
    readChinese(input->dbPath + QStringLiteral("/chinese_fanti.txt"), input->fantiKeys, input->fantiValues);
}

void PinYinCustom::readChinese(const QString &fileName, QStringList &key, QStringList &value)
{
    key.clear();
    value.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        QString line = QString::fromUtf8(bytes);
        line.remove(QLatin1Char('\n'));
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QStringList pieces = line.split(QLatin1Char('='));
        key.append(pieces.at(0));
        value.append(pieces.at(1));
    }
}

void PinYinCustom::saveChinese(const QString &value, const QString &pinyin)
{
    if (!input)
        return;
    if (input->inputType != QLatin1String("chinese") || value.isEmpty() || input->pressedText.isEmpty()
        || value == pinyin) {
        return;
    }
    // Nothing typed into a password field is kept.
    if (input->isTargetSecret())
        return;
    // An empty key, or a text the key=value,value lines cannot hold, would be
    // read back wrong.
    static const QRegularExpression unsafe(QStringLiteral("[=,\\r\\n]"));
    if (pinyin.isEmpty() || value.contains(unsafe) || pinyin.contains(unsafe))
        return;

    const int index = input->selectKeys.indexOf(pinyin);
    if (index >= 0) {
        QStringList phrases{value};
        const QStringList old = input->selectValues.at(index).split(QLatin1Char(','));
        for (const QString &piece : old) {
            if (!piece.isEmpty() && piece != value)
                phrases.append(piece);
        }
        input->selectValues[index] = phrases.join(QLatin1Char(','));
    } else {
        input->selectKeys.append(pinyin);
        input->selectValues.append(value);
    }
    writeSelectList();
}

bool PinYinCustom::writeSelectList() const
{
    if (input->userPath.isEmpty() || !QDir().mkpath(input->userPath)) {
        qDebug() << "keyboard: cannot create" << input->userPath;
        return false;
    }
    QStringList lines;
    for (int i = 0; i < input->selectKeys.size(); ++i)
        lines.append(QStringLiteral("%1=%2").arg(input->selectKeys.at(i), input->selectValues.at(i)));

    // Written whole to a temporary file and renamed, so that a crash or a full
    // disk never leaves a cut list behind.
    QSaveFile file(input->userPath + QLatin1Char('/') + kSelectFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "keyboard: cannot write" << file.fileName();
        return false;
    }
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    if (!file.commit()) {
        qDebug() << "keyboard: cannot write" << file.fileName() << file.errorString();
        return false;
    }
    return true;
}
