#pragma once

#include <QList>

#include <functional>

class AudioRoom;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QString;
class QWidget;
struct MeetingState;
struct StreamSettings;
// What a device's switch shows when turned on and off (usercontroldock.cpp).
struct DeviceSwitchTexts;

// The meeting window's user control dock: the six command buttons
// ("pbutton1" to "pbutton6"; the window gives each the command of its menu
// entry), and the own microphone and playback, each with its switch, a
// slider that shows whether it is on and a bar of its current level
// (refreshed by the window's 300 ms timer).
//
// Threads: GUI thread only (the parts it is given are read by other
// threads as their headers say). The window owns it; its widgets are
// children of the dock's contents.
class UserControlDock
{
public:
    // The widgets are laid out in the contents' grid; the layout button
    // ("pbutton3") opens layoutMenu.
    // settings: whether the own sound goes out and others' is played;
    // meeting: the stop-sending flag of the microphone; audio: the meters;
    // notice: a line in the meeting's notices.
    UserControlDock(QWidget &contents, QMenu &layoutMenu, StreamSettings &settings, MeetingState &meeting,
                    AudioRoom &audio, std::function<void(const QString &)> notice);

    // The microphone's capture and the playback of the room's sound, each
    // switched off when on and on when off, with a notice.
    void switchMicrophone();
    void switchPlayback();
    // The two level bars show the last peaks.
    void showLevels();

    // 1 to 6, as numbered in their object names.
    QPushButton *button(int number) const { return buttons_.value(number - 1); }
    QPushButton *microphoneButton() const { return microphoneButton_; }
    QPushButton *playbackButton() const { return playbackButton_; }
    QSlider *microphoneSlider() const { return microphoneSlider_; }
    QSlider *playbackSlider() const { return playbackSlider_; }
    QProgressBar *microphoneLevelBar() const { return microphoneLevelBar_; }
    QProgressBar *speakerLevelBar() const { return speakerLevelBar_; }

private:
    // One device's row: its switch, its on/off slider and its level bar.
    struct DeviceRow {
        QPushButton *button;
        QSlider *slider;
        QProgressBar *bar;
    };
    void showSwitched(const DeviceRow &row, const DeviceSwitchTexts &texts, bool on, std::function<bool()> isOn,
                      std::function<void()> clearLevel);

    StreamSettings &settings_;
    MeetingState &meeting_;
    AudioRoom &audio_;
    const std::function<void(const QString &)> notice_;
    QList<QPushButton *> buttons_;
    QPushButton *microphoneButton_ = nullptr;
    QPushButton *playbackButton_ = nullptr;
    QSlider *microphoneSlider_ = nullptr;
    QSlider *playbackSlider_ = nullptr;
    QProgressBar *microphoneLevelBar_ = nullptr;
    QProgressBar *speakerLevelBar_ = nullptr;
};
