#pragma once

#include <QList>

#include <functional>

class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QString;
class QWidget;

// The meeting window's user control dock: the six command buttons
// ("pbutton1" to "pbutton6"; the window gives each the command of its menu
// entry), and the own microphone and playback, each with its switch, a
// slider that shows whether it is on and a bar of its current level
// (refreshed by the window's 300 ms timer).
//
// Threads: GUI thread only. The window owns it; its widgets are children
// of the dock's contents.
class UserControlDock
{
public:
    // What the dock asks of the session.
    struct Hooks {
        // Whether the microphone's sound and the room's sound are on.
        std::function<bool()> isSending;
        std::function<void(bool on)> setSending;
        std::function<bool()> isReceiving;
        std::function<void(bool on)> setReceiving;
        // A line in the meeting's notices.
        std::function<void(const QString &)> notice;
        // Sample peaks of the microphone's and the speech output's last
        // period (0 without the device), and their reset to silence.
        std::function<int()> microphonePeak;
        std::function<int()> speakerPeak;
        std::function<void()> silenceMicrophoneLevel;
        std::function<void()> silenceSpeakerLevel;
    };

    // The widgets are laid out in the contents' grid; the layout button
    // ("pbutton3") opens layoutMenu.
    UserControlDock(QWidget &contents, QMenu &layoutMenu, Hooks hooks);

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
    const Hooks hooks_;
    QList<QPushButton *> buttons_;
    QPushButton *microphoneButton_ = nullptr;
    QPushButton *playbackButton_ = nullptr;
    QSlider *microphoneSlider_ = nullptr;
    QSlider *playbackSlider_ = nullptr;
    QProgressBar *microphoneLevelBar_ = nullptr;
    QProgressBar *speakerLevelBar_ = nullptr;
};
