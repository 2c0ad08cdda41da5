/*
 * Cancels echo with WebRTC's AECM and then suppresses noise, one 60 ms frame at a time.
 * Echo_playback_M buffers the far-end frame that the canceller compares with the microphone frame
 * in Echo_capture_M. Both go block by block, and work_ carries the result from the canceller to
 * the suppressor.
 */
#include "CAECM.h"

#include "audiobuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CAECM::CAECM()
{
    aecm_ = WebRtcAecm_Create();
    if (aecm_ && WebRtcAecm_Init(aecm_, AudioFormat::kSampleRateHz) != 0) {
        std::fprintf(stderr, "mobile echo canceller: init failed\n");
        WebRtcAecm_Free(aecm_);
        aecm_ = nullptr;
    }
    noise_ = std::make_unique<NoiseSuppressor>(2);
}

CAECM::~CAECM()
{
    close();
}

void CAECM::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (aecm_)
        WebRtcAecm_Free(aecm_);
    aecm_ = nullptr;
    noise_.reset();
}

void CAECM::Echo_playback_M(const std::int16_t *frame)
{
    if (!frame)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!aecm_)
        return;
    for (int k = 0; k < 6; ++k)
        WebRtcAecm_BufferFarend(aecm_, frame + k * AudioFormat::kBlockSamples, AudioFormat::kBlockSamples);
}

void CAECM::Echo_capture_M(const std::int16_t *in, std::int16_t *out, int delayMs)
{
    if (!in || !out)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    constexpr int n = AudioFormat::kBlockSamples;
    // The canceller takes the delay as a 16-bit count of milliseconds.
    const auto delay = static_cast<std::int16_t>(std::clamp(delayMs, 0, 500));
    // A block the canceller fails on is copied as it is. All of in is read before out is written,
    // so both may be one buffer.
    for (int k = 0; k < 6; ++k) {
        if (!aecm_ || WebRtcAecm_Process(aecm_, in + k * n, in + k * n, work_ + k * n, n, delay) != 0)
            std::memcpy(work_ + k * n, in + k * n, n * sizeof(std::int16_t));
    }
    for (int k = 0; k < 6; ++k) {
        if (noise_)
            noise_->process(work_ + k * n, out + k * n);
        else
            std::memcpy(out + k * n, work_ + k * n, n * sizeof(std::int16_t));
    }
}
