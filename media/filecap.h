#pragma once

// The document-area grabber for channel 2 (GUI thread, the main window's
// document capture timer).

#include "screencap.h"

class CFFmpgLink;

class fileCap
{
public:
    // channel: the document channel (2); documentPage: the place of the
    // meeting window's tab pages (all three share one place and size).
    fileCap(CFFmpgLink &channel, GrabPageSource documentPage);

    // One grab; nothing unless channel 2's sendDocument gate is set.
    void fileCapData();

private:
    CFFmpgLink &channel_;
    GrabPageSource documentPage_;
    int lastWidth = 0;
    int lastHeight = 0;
};
