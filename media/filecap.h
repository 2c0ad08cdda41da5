#pragma once

// The document-area grabber of channel 2 (message 38): the place of the
// meeting window's tab pages, where the document page shows the embedded
// office window while the user shares a document. It grabs on a capture
// thread of its own (ShareGrabber), encoding at 3 frames per second,
// quality 2.
//
// Threads: construct, start and stop on the GUI thread.

#include "sharegrabber.h"

#include <chrono>

class fileCap
{
public:
    // channel: the document channel (2); documentPage: the current tab page
    // at the video page's size (the three pages share one place and size).
    fileCap(CFFmpgLink &channel, GrabPageSource documentPage);
    ~fileCap();

    // Grabs every interval while the channel's sendDocument gate is set.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool running() const { return grabber_.running(); }
    void setRoute(ShareGrabber::Route route) { grabber_.setRoute(route); }

private:
    std::optional<ShareGrabber::Plan> plan();

    GrabPageSource documentPage_;
    ShareGrabber grabber_; // last: its thread stops first
};
