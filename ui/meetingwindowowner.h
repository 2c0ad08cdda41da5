#pragma once

#include <memory>

class MainWindow;

// Makes the meeting window for the login dialog and the room choice, and
// owns it: the window lives until this owner goes. The program (and every
// test that enters a room through the dialogs) keeps one, freed before the
// session. GUI thread only.
class MeetingWindowOwner
{
public:
    // Installs the factory the dialogs make the window with.
    MeetingWindowOwner();
    // Removes the factory and deletes the window, if one was made.
    ~MeetingWindowOwner();
    MeetingWindowOwner(const MeetingWindowOwner &) = delete;
    MeetingWindowOwner &operator=(const MeetingWindowOwner &) = delete;

    MainWindow *window() const { return window_.get(); }

    // The window's shutdown (timers, threads, socket, decoders, devices),
    // if a window was made; the window itself stays until the owner goes.
    void shutdown();

private:
    std::unique_ptr<MainWindow> window_;
};
