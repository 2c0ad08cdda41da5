#pragma once

// The mobile echo canceller with noise suppression, on 60 ms frames of 16 kHz
// mono audio (processed as six 10 ms blocks).
//
// Threads: Echo_playback_M runs on the mixing thread, Echo_capture_M on the
// GUI thread (microphone callback); a mutex of its own keeps them apart.

#include "webrtclegacy.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CAECM
{
public:
    CAECM();
    ~CAECM();
    CAECM(const CAECM &) = delete;
    CAECM &operator=(const CAECM &) = delete;

    bool isValid() const { return aecm_ != nullptr; }

    // One far-end frame of 960 samples.
    void Echo_playback_M(const std::int16_t *frame);
    // One near-end frame of 960 samples into out; delayMs is the sound
    // card's buffer delay.
    void Echo_capture_M(const std::int16_t *in, std::int16_t *out, int delayMs);

    // Frees the canceller and the suppressor; later calls pass audio through.
    void close();

private:
    std::mutex mutex_;
    void *aecm_ = nullptr;
    std::unique_ptr<NoiseSuppressor> noise_;
    std::int16_t work_[960] = {};
};
