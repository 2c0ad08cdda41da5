#pragma once

// The session's own codec channels: 0 the camera and microphone, 1 the
// screen share, 2 the document area (0 and 1 can record). Made with the
// session and freed with it, so a reference to one stays valid for the
// whole run; closeAll stops them at the end of the program (a closed
// channel ignores what the mixing thread still hands it).
//
// Threads: made and freed on the thread that makes the session; each
// channel is used from the GUI thread, the receive thread, the mixing
// thread, the microphone's audio thread and the capture threads, as
// CFFmpgLink allows (its switches are atomics).

#include <memory>

class CFFmpgLink;
class MediaSink;

class MediaChannels
{
public:
    explicit MediaChannels(MediaSink *sink);
    ~MediaChannels();
    MediaChannels(const MediaChannels &) = delete;
    MediaChannels &operator=(const MediaChannels &) = delete;

    CFFmpgLink &videoLink() { return *video_; }     // channel 0: camera and microphone
    CFFmpgLink &screenLink() { return *screen_; }   // channel 1: screen share
    CFFmpgLink &fileLink() { return *document_; }   // channel 2: document area
    // The screen channel when screen is true, else the camera's (the two
    // that record).
    CFFmpgLink &recordingLink(bool screen) { return screen ? *screen_ : *video_; }
    // The document channel when document is true, else the screen's (the
    // two shares).
    CFFmpgLink &shareLink(bool document) { return document ? *document_ : *screen_; }
    // Each channel closed; they stay allocated.
    void closeAll();

private:
    const std::unique_ptr<CFFmpgLink> video_;
    const std::unique_ptr<CFFmpgLink> screen_;
    const std::unique_ptr<CFFmpgLink> document_;
};
