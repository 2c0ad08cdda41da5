#pragma once

// The small bar that stays on top while a local recording runs: a sign,
// "正在录制", the time since the recording started, and a button that stops
// the running recordings. The main window makes it once and shows it again
// for later recordings. GUI thread only.

#include <QDialog>
#include <QTime>

#include <functional>
#include <memory>

namespace Ui {
class RecordBarDialog;
}
class QTimer;

class RecordBarDialog : public QDialog
{
    Q_OBJECT

public:
    // What the bar reaches of the recordings: whether the camera and the
    // screen recording run, and the window's commands that stop each one.
    struct Recordings {
        std::function<bool()> isRecordingVideo;
        std::function<bool()> isRecordingScreen;
        std::function<void()> stopVideo;
        std::function<void()> stopScreen;
    };

    explicit RecordBarDialog(Recordings recordings, QWidget *parent = nullptr);
    ~RecordBarDialog() override;

    // The clock counts from now: a recording that starts while none runs.
    void restartClock();
    // Closes the bar when no recording runs any more.
    void closeRecordBar();
    // Closes the bar (the window is closing).
    void ExitRecordBar();

    // Where the time of day comes from (tests move it by hand).
    void setClock(std::function<QTime()> clock);
    QString timeText() const;
    // The time from start to now as "hh:mm:ss"; times of day wrap at midnight.
    static QString elapsedText(const QTime &start, const QTime &now);

public slots:
    void onTimeOut();

private slots:
    void on_stopRecordingpushButton_clicked();

private:
    std::unique_ptr<Ui::RecordBarDialog> ui;
    Recordings recordings_;
    std::function<QTime()> clock_;
    QTime start_;
    QTimer *timer_ = nullptr;
};
