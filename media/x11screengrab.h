#pragma once

// Grabs the screen's pixels through a connection to the X server of its own,
// so that a capture thread never shares the GUI thread's connection. Made
// through xcb (the transport under Xlib): an error, such as a window that
// has just gone, comes back as a value here and never reaches Xlib's
// process-wide error handler, which would end the program.
//
// Threads: one thread uses an object at a time (the capture thread).

#include <QImage>
#include <QRect>

#include <cstdint>

struct xcb_connection_t;

class X11ScreenGrab
{
public:
    // Connects to the display the program shows its windows on.
    X11ScreenGrab();
    ~X11ScreenGrab();
    X11ScreenGrab(const X11ScreenGrab &) = delete;
    X11ScreenGrab &operator=(const X11ScreenGrab &) = delete;

    // Connected, and the screen keeps its pixels as 32-bit BGRX (what the
    // encoder takes); otherwise nothing can be grabbed here.
    bool usable() const { return usable_; }

    // What the screen shows at area of a window (its coordinates; window 0:
    // the whole screen), cut to the screen's bounds, as a 32-bit image; null
    // when nothing could be grabbed.
    QImage grab(std::uint64_t windowId, const QRect &area);

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool usable_ = false;
};
