#pragma once

// The full echo canceller with noise suppression, on 10 ms blocks of 16 kHz
// mono audio: the loudspeaker signal goes in through Echo_playback, the
// microphone through Echo_capture.
//
// Threads: Echo_playback runs on the mixing thread, Echo_capture on the GUI
// thread (microphone callback); a mutex of its own keeps them apart.

#include "webrtclegacy.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
} // namespace webrtc

class CAEC
{
public:
    CAEC();
    ~CAEC();
    CAEC(const CAEC &) = delete;
    CAEC &operator=(const CAEC &) = delete;

    // Builds the canceller (extended filter, delay-agnostic) and the noise
    // suppressor (policy 2); 1 on success, 0 otherwise.
    int Init();
    bool isValid() const { return apm_ != nullptr; }

    // One far-end block of 160 samples.
    void Echo_playback(const std::int16_t *block);
    // One near-end block of 160 samples in, 160 processed samples out.
    void Echo_capture(const std::int16_t *in, std::int16_t *out);

    int channels = 1;
    int blockSamples = 160;

private:
    std::mutex mutex_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    std::unique_ptr<webrtc::AudioFrame> renderFrame_;
    std::unique_ptr<webrtc::AudioFrame> captureFrame_;
    std::unique_ptr<NoiseSuppressor> noise_;
    std::int16_t work_[160] = {};
};
