#pragma once

// The mobile echo canceller and the noise suppressor of webrtc audio
// processing 0.3 are exported by libwebrtc_audio_processing but the package
// installs no header for them, so their C interface is declared here as that
// version defines it.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct NsHandleT NsHandle;

NsHandle *WebRtcNs_Create();
void WebRtcNs_Free(NsHandle *handle);
int WebRtcNs_Init(NsHandle *handle, std::uint32_t sampleRateHz);
// 0 mild, 1 medium, 2 aggressive.
int WebRtcNs_set_policy(NsHandle *handle, int mode);
// Must see every block before WebRtcNs_Process, or nothing is suppressed.
void WebRtcNs_Analyze(NsHandle *handle, const float *block);
void WebRtcNs_Process(NsHandle *handle, const float *const *bands, std::size_t bandCount, float *const *out);

void *WebRtcAecm_Create();
void WebRtcAecm_Free(void *handle);
std::int32_t WebRtcAecm_Init(void *handle, std::int32_t sampleRateHz);
std::int32_t WebRtcAecm_BufferFarend(void *handle, const std::int16_t *farend, std::size_t sampleCount);
std::int32_t WebRtcAecm_Process(void *handle, const std::int16_t *nearNoisy, const std::int16_t *nearClean,
                                std::int16_t *out, std::size_t sampleCount, std::int16_t soundCardDelayMs);

} // extern "C"

// The noise suppressor at 16 kHz on 10 ms blocks of 16-bit samples.
class NoiseSuppressor
{
public:
    explicit NoiseSuppressor(int policy = 2);
    ~NoiseSuppressor();
    NoiseSuppressor(const NoiseSuppressor &) = delete;
    NoiseSuppressor &operator=(const NoiseSuppressor &) = delete;

    bool isValid() const { return handle_ != nullptr; }
    // One block of 160 samples; in and out may be the same buffer. The
    // result is clamped to 16 bits, never wrapped.
    void process(const std::int16_t *in, std::int16_t *out);

private:
    NsHandle *handle_ = nullptr;
};

// Float to 16-bit with saturation (a wrapped sample is a loud click).
inline std::int16_t clampToSample(float value)
{
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t>(value);
}
