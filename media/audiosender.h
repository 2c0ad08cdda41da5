#pragma once

// Channel 0's microphone role: each processed 60 ms frame is Opus-encoded
// and sent as one type-13 message (frame head, audio head with the local
// user's id, packet), and its bytes are counted.
//
// Threads: EnCode runs on the microphone's audio thread; InitOpusAudio and
// ReleaseOpusAudio come from the GUI thread (ReleaseOpusAudio also when the
// channel closes). The encoder is used and replaced only under the mutex,
// so a frame being encoded never meets a release. The gate and the user id
// are atomics the session sets.

#include "mediasink.h"
#include "opusencoder.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CAudioSender
{
public:
    explicit CAudioSender(MediaSink &sink);
    CAudioSender(const CAudioSender &) = delete;
    CAudioSender &operator=(const CAudioSender &) = delete;

    // 1 when the encoder could be made.
    int InitOpusAudio();
    void ReleaseOpusAudio();
    // The encoder has no gain control to switch; kept for its callers.
    void SetAGC(bool on);
    // One 960-sample frame; scratch has room for one packet. The send's
    // result, 0 when nothing was sent (gate closed, no encoder).
    int EnCode(const std::int16_t *pcm, unsigned char *scratch);
    bool hasEncoder() const;

    std::atomic<int> sendAudio{0};    // the microphone's gate
    std::atomic<int> localUserId{-1}; // written into the audio head

private:
    MediaSink &sink_;
    mutable std::mutex mutex_;
    COpusEncoder encoder_;
};
