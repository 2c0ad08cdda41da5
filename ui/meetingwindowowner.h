#pragma once

#include <functional>
#include <memory>

class MainWindow;
class QWidget;
class Zembrica;
struct WindowShutdown;

// Makes the meeting window for the login dialog and the room choice, and
// owns it: the window lives until this owner goes. The program (and every
// test that enters a room through the dialogs) keeps one, freed before the
// session. GUI thread only.
class MeetingWindowOwner
{
public:
    // Installs the factory the dialogs make the window with. onMeetingEnded
    // runs when the user (or a signal) ends the meeting in the window: the
    // program ends its event loop there. The windows show that session,
    // which outlives the owner.
    explicit MeetingWindowOwner(Zembrica &session, std::function<void()> onMeetingEnded = nullptr);
    // Removes the factory and deletes the window, if one was made.
    ~MeetingWindowOwner();
    MeetingWindowOwner(const MeetingWindowOwner &) = delete;
    MeetingWindowOwner &operator=(const MeetingWindowOwner &) = delete;

    MainWindow *window() const { return window_.get(); }

    // The window's part in the program's shutdown steps; none when no
    // window was made.
    WindowShutdown shutdownHooks();

private:
    Zembrica &session_;
    std::function<void()> onMeetingEnded_;
    std::unique_ptr<MainWindow> window_;
};

// The windows left over at the end (the login dialog or the room choice
// when the user gave up there, boxes still open, the meeting window's own
// parentless windows) go before the session they registered with; the
// meeting window is its owner's. A top-level window with a parent (a dialog
// of the meeting window, a combo box's pop-up) goes with that parent.
void freeOtherTopLevelWindows(const QWidget *meetingWindow);
