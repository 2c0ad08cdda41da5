/*
 * Fills a status bar with ten labels described by a table and shares the bar's width among them. A
 * Field's number is the index of both its rule in kFields and its widget in labels_, so one value
 * leads to both. The setters only format and replace texts, through static functions that need no
 * bar; widths and visibility are decided by fit() alone. That runs once from the constructor and
 * then at each resize of the bar, which the event filter reports.
 */
#include "meetingstatusbar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QStatusBar>

#include <algorithm>

namespace {
constexpr int kLabelHeight = 15;
// What the status bar's own margins, spacing and size grip take.
constexpr int kBarMarginsWidth = 80;
// What a counter's text needs at an ordinary rate.
const char kCounterSample[] = "视频发送：999kb/s";
// The Chinese note is a style sheet comment inside the string itself, so it is part of what Qt
// parses.
const char kBarStyle[] = "QStatusBar {   background-image: url(:/images/DockWidget2.png);   "
                         "background-position: left;   padding-left: 10px; /* 根据图片大小调整，留出空间给图片 */ } ";

using Field = MeetingStatusBar::Field;
using Fit = MeetingStatusBar::Fit;
} // namespace

// Rows must stand in the order of Field, since they are looked up by its number. For the room
// mode, the first text is the one for chairman control. The user's row has no fixed texts, so its
// current text is measured instead. The loss row has no prefix, because lossText() builds its
// whole text.
const std::array<MeetingStatusBar::FieldRule, MeetingStatusBar::kFieldCount> MeetingStatusBar::kFields = {{
    {Field::User, 200, Fit::WholeText, {nullptr, nullptr}, nullptr},
    {Field::RoomMode, 90, Fit::WholeText, {"主席控制模式", "自由模式"}, nullptr},
    {Field::Connection, 90, Fit::WholeText, {"已连接", "未连接"}, nullptr},
    {Field::AudioSend, 190, Fit::Counter, {nullptr, nullptr}, "音频发送："},
    {Field::AudioReceive, 190, Fit::Counter, {nullptr, nullptr}, "音频接收："},
    {Field::VideoSend, 190, Fit::Counter, {nullptr, nullptr}, "视频发送："},
    {Field::VideoReceive, 190, Fit::Counter, {nullptr, nullptr}, "视频接收："},
    {Field::ScreenSend, 190, Fit::Counter, {nullptr, nullptr}, "屏幕发送："},
    {Field::ScreenReceive, 190, Fit::Counter, {nullptr, nullptr}, "屏幕接收："},
    {Field::Loss, 190, Fit::Counter, {nullptr, nullptr}, nullptr},
}};

// The bar is the parent of this object and of the labels, so Qt deletes them with it.
MeetingStatusBar::MeetingStatusBar(QStatusBar &bar, int width)
    : QObject(&bar),
      bar_(bar)
{
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        Q_ASSERT(static_cast<std::size_t>(kFields[i].field) == i);
        auto *label = new QLabel(&bar_);
        label->setMinimumSize(kFields[i].width, kLabelHeight);
        // The user's label carries the own name: never interpreted as markup.
        label->setTextFormat(Qt::PlainText);
        bar_.addWidget(label, 0);
        labels_[i] = label;
    }
    bar_.setStyleSheet(QString::fromUtf8(kBarStyle));
    // fit() dereferences every entry of labels_, so it and the event filter may only come after
    // the loop has filled them.
    fit(width);
    // The window is often narrower than the desktop (797 pixels before it
    // is maximised): the labels follow the bar's own width.
    bar_.installEventFilter(this);
}

void MeetingStatusBar::setUser(const QString &name, bool chairman)
{
    // The role brings its own closing bracket; the opening one is added after the name.
    const QString role = chairman ? QStringLiteral("主席)") : QStringLiteral("观众)");
    label(Field::User)->setText(QStringLiteral("用户：") + name + QStringLiteral("(") + role);
}

void MeetingStatusBar::setRoomMode(bool chairmanControl)
{
    label(Field::RoomMode)->setText(roomModeText(chairmanControl));
}

void MeetingStatusBar::setRate(Field field, std::int64_t bytes)
{
    const FieldRule &rule = kFields[static_cast<std::size_t>(field)];
    // Only the six rate rows have a prefix; other fields must not be passed here.
    Q_ASSERT(rule.prefix);
    label(field)->setText(rateText(QString::fromUtf8(rule.prefix), bytes));
}

void MeetingStatusBar::setLoss(std::int64_t receivedFrames, std::int64_t lostFrames)
{
    label(Field::Loss)->setText(lossText(receivedFrames, lostFrames));
}

QString MeetingStatusBar::roomModeText(bool chairmanControl)
{
    return QString::fromUtf8(kFields[static_cast<std::size_t>(Field::RoomMode)].texts[chairmanControl ? 0 : 1]);
}

QString MeetingStatusBar::rateText(const QString &prefix, std::int64_t bytes)
{
    // Bytes become thousands of bits, cut down to a whole number: 12500 bytes give 100kb/s, 124
    // bytes give 0kb/s.
    const double kilobits = 8.0 * static_cast<double>(bytes) / 1000.0;
    return prefix + QString::number(static_cast<std::int32_t>(kilobits)) + QStringLiteral("kb/s");
}

QString MeetingStatusBar::lossText(std::int64_t receivedFrames, std::int64_t lostFrames)
{
    // Without received frames there is nothing to divide by, so the label shows a blank.
    if (receivedFrames <= 0)
        return QStringLiteral(" ");
    // The integer division drops the fraction before the text is made: 7 lost against 300 received
    // is shown as 2.0%.
    const std::int64_t percent = lostFrames * 100 / receivedFrames;
    return QStringLiteral("视频丢包率：") + QString::number(static_cast<float>(percent), 'f', 1) + QStringLiteral("%");
}

void MeetingStatusBar::fit(int barWidth)
{
    int totalWidth = 0;
    for (const FieldRule &rule : kFields)
        totalWidth += rule.width;
    // A bar of 1790 pixels leaves 1710, just enough for the full widths; at 1789 the narrow layout
    // begins.
    const int roomWidth = std::max(0, barWidth - kBarMarginsWidth);
    if (roomWidth >= totalWidth) {
        // Undoes an earlier narrow layout: the fixed widths are released and hidden counters come
        // back.
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            labels_[i]->setMinimumWidth(kFields[i].width);
            labels_[i]->setMaximumWidth(QWIDGETSIZE_MAX);
            labels_[i]->show();
        }
        return;
    }
    // A narrower bar than the labels need (1710 pixels): the whole texts
    // first, then the counters share the rest equally, as many as show a
    // whole figure; the others are left out. No label is drawn over another
    // or pushed out.
    const QFontMetrics metrics(bar_.font());
    int left = roomWidth;
    int counters = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldRule &rule = kFields[i];
        if (rule.fit != Fit::WholeText) {
            ++counters;
            continue;
        }
        int textWidth = 0;
        if (!rule.texts[0])
            textWidth = metrics.horizontalAdvance(labels_[i]->text());
        // Taking the wider of the possible texts lets the label switch between them without a new
        // layout.
        for (const char *text : rule.texts) {
            if (text)
                textWidth = std::max(textWidth, metrics.horizontalAdvance(QString::fromUtf8(text)));
        }
        // Capping at what is left keeps the remainder from going negative; labels further left are
        // served first.
        const int width = std::min(textWidth + 1, left);
        labels_[i]->setFixedWidth(width);
        left -= width;
    }
    const int counterNeed = metrics.horizontalAdvance(QString::fromUtf8(kCounterSample));
    // If 500 pixels are left and the sample needs 120, four counters are shown, each 125 wide. The
    // inner maximum prevents a division by zero.
    const int shown = std::min(counters, left / std::max(1, counterNeed));
    int counter = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].fit != Fit::Counter)
            continue;
        // Counts counter rows only, so the rightmost ones drop out first. The division by shown
        // below is reached only when at least one is shown.
        const bool show = counter++ < shown;
        if (show)
            labels_[i]->setFixedWidth(std::min(kFields[i].width, left / shown));
        labels_[i]->setVisible(show);
    }
}

bool MeetingStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed, so the bar still lays itself out.
    if (watched == &bar_ && event->type() == QEvent::Resize)
        fit(static_cast<QResizeEvent *>(event)->size().width());
    return QObject::eventFilter(watched, event);
}
