#pragma once

// The screen and document-area grabbers. Both run on the GUI thread (the
// main window's capture timers), reopen their channel's encoder when the
// grabbed size changes and hand the picture to the channel's sender.

#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class CFFmpgLink;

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
// Asked at every grab; nullopt while there is no meeting window.
using GrabPageSource = std::function<std::optional<GrabPage>()>;

class screenCap : public QObject
{
    Q_OBJECT
public:
    // channel: the screen channel (1); videoPage: the meeting window's video
    // page, grabbed while the split-screen wall is shared.
    screenCap(CFFmpgLink &channel, GrabPageSource videoPage, QObject *parent = nullptr);

    // The encoder's frame rate and quality ("fps_screen", "quality_screen").
    void setEncoding(int framesPerSecond, int quality);
    // One grab for channel 1; nothing unless its sendScreen gate is set.
    void screenCapData();
    // Whole desktop (true) or the main window's video page (false).
    void setWholeDesktop(bool whole);
    bool wholeDesktop() const;

private:
    CFFmpgLink &channel_;
    GrabPageSource videoPage_;
    mutable std::mutex mutex_; // a grab and a change of the source stay apart
    bool wholeDesktop_ = true;
    int framesPerSecond_ = 5;
    int quality_ = 2;
    int lastWidth = 0;
    int lastHeight = 0;
};
