/*
 * Shows how long the running recording has lasted and stops it on a click. A one-second timer
 * calls onTimeOut, which writes the time from start_ to clock_() into the label; restartClock and
 * setClock move start_ and redraw at once. The stop button runs the stop commands, then
 * closeRecordBar asks the recordings again and keeps the bar open while one still runs.
 */
#include "recordbardialog.h"

#include "ui_recordbardialog.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int kMillisecondsPerDay = 24 * 60 * 60 * 1000;
}

RecordBarDialog::RecordBarDialog(Recordings recordings, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RecordBarDialog>())
    , recordings_(std::move(recordings))
    , clock_([] { return QTime::currentTime(); })
{
    ui->setupUi(this);
    setFixedSize(222, 23);
    setWindowFlags(Qt::FramelessWindowHint);
    // Added to the current flags, because setWindowFlags replaces them all and would drop the
    // frameless hint.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    start_ = clock_();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &RecordBarDialog::onTimeOut);
    timer_->start(1000);
    onTimeOut();
}

RecordBarDialog::~RecordBarDialog() = default;

void RecordBarDialog::setClock(std::function<QTime()> clock)
{
    clock_ = std::move(clock);
    restartClock();
}

void RecordBarDialog::restartClock()
{
    start_ = clock_();
    onTimeOut();
}

QString RecordBarDialog::elapsedText(const QTime &start, const QTime &now)
{
    // A negative difference means midnight has passed: 23:59:50 to 00:00:10 gives -86380000, and
    // adding a day leaves 20000, shown as 00:00:20. After a full day the display starts again at
    // zero.
    const int elapsed = ((start.msecsTo(now) % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
    return QTime(0, 0).addMSecs(elapsed).toString(QStringLiteral("hh:mm:ss"));
}

QString RecordBarDialog::timeText() const
{
    return ui->label_time->text();
}

void RecordBarDialog::onTimeOut()
{
    ui->label_time->setText(elapsedText(start_, clock_()));
}

void RecordBarDialog::on_stopRecordingpushButton_clicked()
{
    // Each command asks before it stops its recording.
    if (recordings_.isRecordingVideo())
        recordings_.stopVideo();
    if (recordings_.isRecordingScreen())
        recordings_.stopScreen();
    closeRecordBar();
}

void RecordBarDialog::closeRecordBar()
{
    if (!recordings_.isRecordingVideo() && !recordings_.isRecordingScreen())
        close();
}

void RecordBarDialog::ExitRecordBar()
{
    close();
}
