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
#include <optional>

class AudioDevices;
class QTimer;
class Zembrica;

// What the audio settings change in the session. GUI thread only, as the
// session opens and closes the microphone there.
class AudioSettingSession
{
public:
    virtual ~AudioSettingSession() = default;
    static std::shared_ptr<AudioSettingSession> of(Zembrica &session);

    virtual AudioDevices &audioDevices() = 0;
    // Kept only: no part of the audio path applies a gain control.
    virtual void setAutoGain(bool on) = 0;
    // The microphone path and the mixing thread obey it from their next frame.
    virtual void setEchoCancelling(bool on) = 0;
    // The microphone's own sound to the monitor output (the microphone test).
    virtual void setMicrophoneMonitor(bool on) = 0;
    // The microphone's last peak; none while no microphone captures.
    virtual std::optional<int> microphoneLevel() const = 0;
};
namespace Ui {
class audioSettingDialog;
}

class audioSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit audioSettingDialog(std::shared_ptr<AudioSettingSession> session, QWidget *parent = nullptr);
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

    // Declared first: the speaker test plays on its devices.
    std::shared_ptr<AudioSettingSession> session_;
    std::unique_ptr<Ui::audioSettingDialog> ui;
    QTimer *micPeriod_ = nullptr;
    QTimer *micEnd_ = nullptr;
    EventTarget events_;
    MessageSound speakerSound_; // after events_: joined before the road goes
};
