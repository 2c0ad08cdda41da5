/*
 * Cleans one block of 16-bit audio at a time with the WebRTC noise suppressor, and passes the
 * audio through unchanged when that suppressor could not be set up.
 */
#include "webrtclegacy.h"

#include "audiobuffer.h"

#include <cstdio>

NoiseSuppressor::NoiseSuppressor(int policy)
{
    handle_ = WebRtcNs_Create();
    if (!handle_)
        return;
    if (WebRtcNs_Init(handle_, AudioFormat::kSampleRateHz) != 0 || WebRtcNs_set_policy(handle_, policy) != 0) {
        std::fprintf(stderr, "noise suppressor: init failed\n");
        // A null handle marks failure: process() then only copies, and the destructor does not
        // free it again.
        WebRtcNs_Free(handle_);
        handle_ = nullptr;
    }
}

NoiseSuppressor::~NoiseSuppressor()
{
    if (handle_)
        WebRtcNs_Free(handle_);
}

void NoiseSuppressor::process(const std::int16_t *in, std::int16_t *out)
{
    constexpr int n = AudioFormat::kBlockSamples;
    if (!handle_) {
        if (out != in) {
            for (int i = 0; i < n; ++i)
                out[i] = in[i];
        }
        return;
    }
    // The suppressor works on floats of 16-bit magnitude.
    float block[n];
    float result[n];
    // The input is copied away before out is written, so in and out may be the same buffer.
    for (int i = 0; i < n; ++i)
        block[i] = in[i];
    const float *bands[1] = {block};
    float *outBands[1] = {result};
    WebRtcNs_Analyze(handle_, block);
    WebRtcNs_Process(handle_, bands, 1, outBands);
    for (int i = 0; i < n; ++i)
        out[i] = clampToSample(result[i]);
}
