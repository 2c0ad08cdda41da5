#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class CFFmpgLink;
class MediaChannels;
class QAction;
class QMenu;
class RecordBarDialog;
struct MeetingState;
struct RoomState;

// The meeting window's local recordings: the whole screen (the screen
// channel) and the local camera (the camera channel), each with the room's
// sound, started and stopped from the "录像" menu after a question, the
// refusals (no permission, the network camera, no camera), the menu
// entries that offer either the start or the stop, and the recording bar
// with its clock. The recording itself is the channel's.
//
// Threads: GUI thread only (the parts it is given are shared as their
// headers say). The window owns it; the bar is a parentless
// window of its own, freed by release().
class LocalRecording
{
public:
    // What the recordings ask of the session and the window.
    struct Hooks {
        std::function<bool()> isNetworkCameraOpen;
        std::function<QString()> roomName;
        // Tells the user why a recording does not start.
        std::function<void(const QString &)> inform;
        // Where the bar goes: level with the top of the window's status bar.
        std::function<int()> barTop;
    };

    // channels: the screen channel (1) and the camera channel (0) record;
    // room: whether the room lets its members record; meeting: whether the
    // camera is open.
    LocalRecording(MediaChannels &channels, const RoomState &room, const MeetingState &meeting, Hooks hooks);
    // The bar, if the window did not release it.
    ~LocalRecording();
    LocalRecording(const LocalRecording &) = delete;
    LocalRecording &operator=(const LocalRecording &) = delete;

    // "开始录制" and "停止录制" of the screen's and the camera's submenus.
    void addMenuEntries(QMenu &screenMenu, QMenu &cameraMenu);
    // The entry's command: stops the running recording or starts one.
    void switchScreenRecording();
    void switchCameraRecording();
    // Shows the recording bar (made at its first showing).
    void showBar();
    RecordBarDialog *bar() const;
    // How the file is chosen: gets the suggested name, returns the chosen
    // one (empty: cancelled). A save dialog unless a test sets one.
    void setFileChooser(std::function<QString(const QString &)> chooser) { fileChooser_ = std::move(chooser); }
    // The meeting ends: the bar closes, and release() frees it.
    void closeBar();
    void release();

private:
    bool refuseWithoutPermission();
    void showEntries(bool screen, bool recording);
    void askToStop(bool screen);
    void askToStart(bool screen);
    void start(CFFmpgLink &channel, bool screen);

    MediaChannels &channels_;
    const RoomState &room_;
    const MeetingState &meeting_;
    const Hooks hooks_;
    QAction *startScreen_ = nullptr;
    QAction *stopScreen_ = nullptr;
    QAction *startCamera_ = nullptr;
    QAction *stopCamera_ = nullptr;
    QPointer<RecordBarDialog> bar_;
    std::function<QString(const QString &)> fileChooser_;
};
