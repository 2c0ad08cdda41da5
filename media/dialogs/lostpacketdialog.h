#pragma once

// "数据传输率统计": every 31 seconds the received camera frames, the frames
// lost in transmission and in processing, and the rates of those losses and
// of audio playback failures; then the session's counters start again.
//
// The counters are the session's media statistics, added to by the receive thread,
// the camera decoders and the mixing thread; each is read and cleared in
// one exchange, so no count falls between the reading and the clearing.
//
// Threads: GUI thread only. The meeting window makes it on first use and
// keeps it; its one-second timer runs as long as it exists, hidden or not.

#include <QDialog>

#include <cstdint>
#include <memory>

struct MediaStatistics;
class QTimer;
namespace Ui {
class LostPacketDialog;
}

class LostPacketDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 30;

    explicit LostPacketDialog(MediaStatistics &statistics, QWidget *parent = nullptr);
    ~LostPacketDialog() override;

    // count × 100 / base in whole numbers, with two decimals and "%"
    // ("42.00%" for 3 of 7); a base of 0 gives "0.00%".
    static QString rateText(std::int64_t count, std::int64_t base);

    int countdown() const { return countdown_; }
    QTimer *timer() const { return timer_; }

public slots:
    // Every second: the countdown, and the refresh after it reached 0.
    void onOneSecond();
    // Shows the counts and rates and clears the counters.
    void GetLostStatus();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    MediaStatistics &statistics_;
    std::unique_ptr<Ui::LostPacketDialog> ui;
    int countdown_ = kCountdownSeconds;
    QTimer *timer_ = nullptr;
};
