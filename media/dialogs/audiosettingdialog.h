#pragma once

// "音频设置": the audio devices, the gain-control and echo-cancellation
// switches, a 10-second microphone test (the user hears himself and sees
// the level) and a speaker test: "sound_test.wav" played as the message
// sound is (MessageSound: read with its size checked, on a thread of its
// own into an output of its own), the bar following each 60 ms block.
//
// Every setting acts when it is clicked; "确定" and "取消" only close. The
// device choices are shown, never stored: capture and playback keep the
// devices they opened.
//
// Threads: a widget of the GUI thread. The speaker test's thread reaches it
// only through its own EventTarget: 1301 carries the block's level, 1302 the
// end, which also comes when the file has nothing to play. The meeting window makes one at every opening and deletes it when it
// closes; the destructor ends both tests (the microphone monitor is switched
// off, the speaker test's worker joined).

#include "eventtarget.h"
#include "messagesound.h"

#include <QDialog>

#include <memory>

class AudioRoom;
class CFFmpgLink;
class QTimer;
namespace Ui {
class audioSettingDialog;
}

class audioSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // audio: the session's audio room (devices, canceller, microphone);
    // videoLink: channel 0, which keeps the gain-control switch.
    audioSettingDialog(AudioRoom &audio, CFFmpgLink &videoLink, QWidget *parent = nullptr);
    ~audioSettingDialog() override;

    // Where the speaker test's file is read: the data folder's "sound_test.wav".
    static QString soundTestPath();

protected:
    bool event(QEvent *event) override;

private slots:
    void on_OK_pb_clicked();
    void on_cancel_pb_clicked();
    void on_MicpushButton_clicked();
    void on_WavepushButton_clicked();
    void on_agc_checkBox_clicked();
    void on_aec_checkBox_clicked();
    void progressTime();
    void TestMic();

private:
    void setMonitor(bool on);

    // Declared first: the speaker test plays on the room's devices.
    AudioRoom &audio_;
    CFFmpgLink &videoLink_;
    std::unique_ptr<Ui::audioSettingDialog> ui;
    QTimer *micPeriod_ = nullptr;
    QTimer *micEnd_ = nullptr;
    EventTarget events_;
    MessageSound speakerSound_; // after events_: joined before the road goes
};
