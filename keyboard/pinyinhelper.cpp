#include "pinyinhelper.h"

#include "frminput2019.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
// Pinyin this long or longer selects nothing.
constexpr int kMaxPinyinLength = 13;
} // namespace

PinYinHelper::PinYinHelper(QObject *parent) : QObject(parent) {}

void PinYinHelper::setEngine(PinYinEngine *engine)
{
    this->engine = engine;
}

PinYinEngine *PinYinHelper::currentEngine() const
{
    if (engine)
        return engine;
    return input ? &input->pinYinGoogle : nullptr;
}

void PinYinHelper::setInput(frmInput2019 *input)
{
    this->input = input;
}

void PinYinHelper::setLabs(const QList<QLabel *> &labCh, const QList<QLabel *> &labCn,
                           const QList<QLabel *> &labMore)
{
    this->labCh = labCh;
    this->labCn = labCn;
    this->labMore = labMore;
    chVisibleCount = labCh.size();
}

int PinYinHelper::getCount() const
{
    return chineseList.size();
}

int PinYinHelper::getScreenIndex()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() > 1) {
        const QPoint cursor = QCursor::pos();
        for (int i = 0; i < screens.size(); ++i) {
            if (screens.at(i)->geometry().contains(cursor))
                return i;
        }
    }
    return 0;
}

QRect PinYinHelper::getScreenRect(bool available)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = getScreenIndex();
    if (index >= screens.size())
        return QRect();
    QScreen *screen = screens.at(index);
    return available ? screen->availableGeometry() : screen->geometry();
}

void PinYinHelper::movePosition()
{
    if (!input)
        return;
    QWidget *target = input->targetWidget;
    if (!target || target->inherits("QQuickWidget") || target->inherits("QWebView")
        || target->inherits("QtWebEngineCore::RenderWidgetHostViewQtDelegateWidget")) {
        return;
    }

    const QRect area = getScreenRect(true);
    const int left = area.left();
    const int top = area.top();
    const int width = area.width();
    const int height = area.height();
    const int w = input->width();
    const int h = input->height();
    const auto centre = [&] {
        input->setGeometry(left + width / 2 - w / 2, top + height / 2 - h / 2, w, h);
    };

    if (input->position == QLatin1String("center")) {
        centre();
    } else if (input->position == QLatin1String("bottom")) {
        // A panel of fixed size keeps its width: it sits at the bottom left.
        input->setGeometry(left, top + height - h, width, h);
    } else if (input->position == QLatin1String("control")) {
        const QPoint below = target->mapToGlobal(QPoint(0, target->height() + 1));
        int x = below.x();
        int y = below.y();
        if (x - left + w > width)
            x = left + width - w;
        if (y + h > top + height)
            y = target->mapToGlobal(QPoint(0, 0)).y() - h - 1;
        if (x < 0 || y < 0)
            centre();
        else
            input->setGeometry(x, y, w, h);
    }
    input->update();
}

bool PinYinHelper::appendChinese(const QString &text, bool insert)
{
    const int maxCount = input ? input->maxCountCn : 0;
    if (chineseList.size() >= maxCount)
        return false;
    const QString shown = getText(text);
    if (insert)
        chineseList.prepend(shown);
    else
        chineseList.append(shown);
    return true;
}

void PinYinHelper::selectChinese(const QString &pinyin)
{
    chineseList.clear();
    showIndex = 0;
    if (pinyin.size() >= kMaxPinyinLength) {
        qDebug("input too long");
        return;
    }

    if (input) {
        // The user's phrases go to the front in the order of the file.
        const int userIndex = input->userKeys.indexOf(pinyin);
        if (userIndex >= 0) {
            const QStringList pieces = input->userValues.at(userIndex).split(QLatin1Char(','));
            for (int i = pieces.size() - 1; i >= 0; --i) {
                const QString &piece = pieces.at(i);
                if (piece.isEmpty() || chineseList.contains(piece))
                    continue;
                if (!appendChinese(piece, true))
                    break;
            }
        }

        const int selectIndex = input->selectKeys.indexOf(pinyin);
        if (selectIndex >= 0) {
            const QStringList pieces = input->selectValues.at(selectIndex).split(QLatin1Char(','));
            for (const QString &piece : pieces) {
                if (piece.isEmpty() || chineseList.contains(piece))
                    continue;
                if (!appendChinese(piece, false))
                    break;
            }
        }

        if (PinYinEngine *candidates = currentEngine()) {
            const int count = candidates->select(pinyin);
            for (int i = 0; i < count; ++i) {
                const QString candidate = candidates->getChinese(i);
                if (candidate.isEmpty() || chineseList.contains(candidate))
                    continue;
                if (!appendChinese(candidate, false))
                    break;
            }
        }
    }

    currentPinyin = pinyin;
    showChinese();
}

void PinYinHelper::showChinese()
{
    hideChinese();
    if (!input)
        return;

    if (!input->useHardKeyBoard) {
        const int count = qMin(chineseList.size(), qMin(labCn.size(), labMore.size()));
        for (int i = 0; i < count; ++i) {
            labCn.at(i)->setText(chineseList.at(i));
            labMore.at(i)->setText(chineseList.at(i));
            if (input->hideLabelNoText) {
                labCn.at(i)->setVisible(true);
                labMore.at(i)->setVisible(true);
            }
        }
        return;
    }

    checkChinese(currentPinyin);
    int number = 1;
    for (int i = 0; i < chVisibleCount && i < labCh.size() && showIndex < chineseList.size(); ++i) {
        labCh.at(i)->setText(QStringLiteral("%1. %2").arg(number++).arg(chineseList.at(showIndex)));
        ++showIndex;
    }
}

QString PinYinHelper::getText(const QString &text) const
{
    if (!input || !input->isTraditional)
        return text;
    QString converted;
    for (const QChar ch : text) {
        const int index = input->fantiValues.indexOf(QString(ch));
        converted += index >= 0 ? input->fantiKeys.at(index) : QString(ch);
    }
    return converted;
}

void PinYinHelper::hideChinese()
{
    if (!input)
        return;
    if (input->useHardKeyBoard) {
        for (int i = 0; i < input->labChCount && i < labCh.size(); ++i) {
            labCh.at(i)->clear();
            labCh.at(i)->setVisible(false);
        }
        return;
    }
    for (int i = 0; i < input->maxCountCn && i < labCn.size() && i < labMore.size(); ++i) {
        labCn.at(i)->clear();
        labMore.at(i)->clear();
        if (input->hideLabelNoText) {
            labCn.at(i)->setVisible(false);
            labMore.at(i)->setVisible(false);
        }
    }
}

void PinYinHelper::clearChinese()
{
    chineseList.clear();
    showIndex = 0;
    hideChinese();
}

void PinYinHelper::showPrevious()
{
    const int page = chVisibleCount;
    const int count = chineseList.size();
    if (page <= 0)
        return;
    if (showIndex < 2 * page)
        showIndex = 0;
    else if (showIndex % page != 0)
        showIndex = count - (count % page) - page; // the last page was a short one
    else
        showIndex -= 2 * page;
    showChinese();
}

void PinYinHelper::showNext()
{
    if (showIndex < chineseList.size())
        showChinese();
}

void PinYinHelper::checkChinese(const QString &pinyin)
{
    if (!input || !input->useHardKeyBoard)
        return;
    // Fewer candidates for a longer pinyin, which needs the room.
    const int n = input->labChCount;
    const int length = pinyin.size();
    if (length > 8)
        setChVisible(n - 4);
    else if (length > 6)
        setChVisible(n - 3);
    else if (length > 4)
        setChVisible(n - 2);
    else if (length > 2)
        setChVisible(n - 1);
    else
        setChVisible(n);
}

void PinYinHelper::setChVisible(int index)
{
    chVisibleCount = index;
    const int count = input ? input->labChCount : labCh.size();
    for (int i = 0; i < count && i < labCh.size(); ++i)
        labCh.at(i)->setVisible(i < index);
}
