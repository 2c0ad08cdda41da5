#pragma once

// The screen grabber of channel 1 (message 32): the whole desktop, or the
// meeting window's video page while the chairman shares the split-screen
// wall. It grabs on a capture thread of its own (ShareGrabber).
//
// Threads: construct, start, stop and setWholeDesktop on the GUI thread.

#include "sharegrabber.h"

#include <QObject>

#include <chrono>
#include <mutex>

class screenCap : public QObject
{
    Q_OBJECT
public:
    // channel: the screen channel (1); videoPage: the meeting window's video page.
    screenCap(CFFmpgLink &channel, GrabPageSource videoPage, QObject *parent = nullptr);
    ~screenCap() override;

    // Grabs every interval while the channel's sendScreen gate is set; the
    // encoder runs at framesPerSecond and quality ("fps_screen", "quality_screen").
    void start(std::chrono::milliseconds interval, int framesPerSecond, int quality);
    void stop();
    bool running() const { return grabber_.running(); }
    void setRoute(ShareGrabber::Route route) { grabber_.setRoute(route); }

    // Whole desktop (true) or the main window's video page (false).
    void setWholeDesktop(bool whole);
    bool wholeDesktop() const;

private:
    // One grab as the GUI thread sees it.
    std::optional<ShareGrabber::Plan> plan();

    GrabPageSource videoPage_;
    mutable std::mutex mutex_; // a grab's plan and a change of the source stay apart
    bool wholeDesktop_ = true;
    ShareGrabber grabber_; // last: its thread stops first
};
