/*
 * Takes the loudspeaker's echo, then noise, out of microphone blocks with WebRTC's audio
 * processing module. The constructor builds everything through Init. After that Echo_playback
 * gives the module the far-end signal as its reference, and Echo_capture runs a microphone block
 * through the module and then through the noise suppressor into out. Without a module, playback
 * blocks are dropped and microphone blocks are copied unchanged.
 */
#include "CAEC.h"

#include "audiobuffer.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstdio>
#include <cstring>

CAEC::CAEC()
{
    Init();
}

CAEC::~CAEC() = default;

// Returns before the frames and the suppressor are made when creation fails, so the other methods
// must test apm_ before they touch them.
int CAEC::Init()
{
    std::lock_guard<std::mutex> lock(mutex_);
    webrtc::Config config;
    // The loudspeaker path adds a variable delay (output buffer, sound
    // server): the delay-agnostic mode finds it instead of trusting a guess.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) {
        std::fprintf(stderr, "echo canceller: could not be created\n");
        return 0;
    }
    apm_->echo_cancellation()->enable_drift_compensation(false);
    apm_->echo_cancellation()->Enable(true);

    auto makeFrame = [] {
        auto frame = std::make_unique<webrtc::AudioFrame>();
        frame->sample_rate_hz_ = AudioFormat::kSampleRateHz;
        frame->num_channels_ = 1;
        frame->samples_per_channel_ = AudioFormat::kBlockSamples;
        return frame;
    };
    renderFrame_ = makeFrame();
    captureFrame_ = makeFrame();
    noise_ = std::make_unique<NoiseSuppressor>(2);
    return 1;
}

void CAEC::Echo_playback(const std::int16_t *block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!apm_)
        return;
    renderFrame_->samples_per_channel_ = AudioFormat::kBlockSamples;
    std::memcpy(renderFrame_->data_, block, AudioFormat::kBlockSamples * sizeof(std::int16_t));
    apm_->ProcessReverseStream(renderFrame_.get());
}

void CAEC::Echo_capture(const std::int16_t *in, std::int16_t *out)
{
    if (!in || !out)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!apm_) {
        // memmove, since in and out may overlap.
        std::memmove(out, in, AudioFormat::kBlockSamples * sizeof(std::int16_t));
        return;
    }
    captureFrame_->samples_per_channel_ = AudioFormat::kBlockSamples;
    std::memcpy(captureFrame_->data_, in, AudioFormat::kBlockSamples * sizeof(std::int16_t));
    // The canceller insists on a delay each block; it estimates the real one itself.
    apm_->set_stream_delay_ms(0);
    // On an error the unprocessed block goes back into the frame, so the suppressor still gets a
    // whole block of microphone audio.
    if (apm_->ProcessStream(captureFrame_.get()) != webrtc::AudioProcessing::kNoError)
        std::memcpy(captureFrame_->data_, in, AudioFormat::kBlockSamples * sizeof(std::int16_t));
    std::memcpy(work_, captureFrame_->data_, sizeof(work_));
    noise_->process(work_, out);
}
