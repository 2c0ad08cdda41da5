#pragma once

// What the screen and document grabbers share: a capture thread that grabs a
// part of the screen at the configured rate, reopens its channel's encoder
// when the grabbed size changes and hands the picture to the channel's
// sender; the GUI thread only says where to grab.
//
// Threads: construct, start and stop on the GUI thread; the owner stops
// (and so joins) the grabber before the windows it grabs go away. Each grab
// runs on the capture thread: it asks the GUI thread for the plan (where,
// and whether to send), then grabs through a connection to the X server of
// its own, or, where there is no X display (Qt's offscreen platform), has
// the GUI thread grab through Qt; either way it encodes and sends on the
// capture thread.

#include "videosender.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capturethread.h"

class CFFmpgLink;
class X11ScreenGrab;

namespace GrabSize {
// Grabs smaller than this (either side) are skipped.
inline constexpr int kMinimumSide = 16;
// The desktop as it is encoded: both sides rounded down to multiples of 4.
QSize desktop(const QSize &screen);
// The video or screen page less its 40-pixel tool bar, rounded the same way.
QSize page(const QSize &page);
bool usable(const QSize &size);
} // namespace GrabSize

// The page of the meeting window a grabber takes, as its owner sees it.
struct GrabPage {
    std::uint64_t windowId = 0;  // native window grabbed through
    QSize size;                  // the page's size, its tool bar included
    bool sendingStopped = false; // the stop-sending flag: grab, but send nothing
};
// Asked on the GUI thread at every grab; nullopt while there is no meeting window.
using GrabPageSource = std::function<std::optional<GrabPage>()>;

class ShareGrabber
{
public:
    // Where the pixels come from.
    enum class Route {
        Auto,          // the own X connection when the GUI runs on X11, else the GUI thread
        OwnXConnection,
        GuiThread,
    };
    // One grab as the GUI thread plans it: the screen's pixels at area of a
    // window (0: the whole desktop), sent or only grabbed.
    struct Plan {
        std::uint64_t windowId = 0;
        QRect area;
        bool sending = false;
    };
    // Runs on the GUI thread; nullopt: nothing to grab this time.
    using Planner = std::function<std::optional<Plan>()>;

    // stream: Screen (type 32, gate sendScreen) or Document (type 38, gate sendDocument).
    ShareGrabber(CFFmpgLink &channel, VideoSender::Stream stream, Planner planner);
    ~ShareGrabber();
    ShareGrabber(const ShareGrabber &) = delete;
    ShareGrabber &operator=(const ShareGrabber &) = delete;

    void setRoute(Route route) { route_ = route; } // before start
    // Grabs every interval while the stream's gate is set; the encoder runs
    // at framesPerSecond with quality (2q + 23 to 2q + 25).
    void start(std::chrono::milliseconds interval, int framesPerSecond, int quality);
    void stop();
    bool running() const { return thread_.running(); }

private:
    struct GuiAnswer {
        std::optional<Plan> plan;
        QImage picture; // grabbed on the GUI thread when the capture thread cannot
    };
    bool gateOpen() const;
    void grabOnce(); // capture thread
    QImage grabHere(const Plan &plan);

    CFFmpgLink &channel_;
    const VideoSender::Stream stream_;
    const Planner planner_;
    Route route_ = Route::Auto;
    bool grabOnGuiThread_ = true; // decided at start
    int framesPerSecond_ = 5;     // written at start, before the thread runs
    int quality_ = 2;
    // Capture thread only.
    std::unique_ptr<X11ScreenGrab> x11_;
    QSize encoderSize_;
    CaptureThread thread_; // last: stopped first
};
