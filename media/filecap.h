#pragma once

// The document-area grabber for channel 2 (GUI thread, the main window's
// document capture timer).
class fileCap
{
public:
    // One grab; nothing unless channel 2's sendDocument gate is set.
    void fileCapData();

private:
    int lastWidth = 0;
    int lastHeight = 0;
};
