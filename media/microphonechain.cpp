#include "microphonechain.h"

#include "audiosession.h"
#include "echocancellers.h"
#include "speakerrings.h"

#include <algorithm>
#include <cstring>

MicrophoneChain::MicrophoneChain(AudioSession &session, const QAudioFormat &deviceFormat, std::atomic<int> &level,
                                 const std::atomic<bool> &monitor)
    : session_(session), format_(deviceFormat), level_(level), monitor_(monitor)
{
    restartStream();
}

void MicrophoneChain::restartStream()
{
    if (!PcmConverter::isConferenceFormat(format_) && PcmConverter::isSupported(format_))
        converter_ = std::make_unique<PcmConverter>(format_);
    // The samples that wait for the rest of their frame belong to the audio
    // that was dropped: the next frame starts with the new stream.
    frameFill_ = 0;
}

void MicrophoneChain::write(const char *data, int len)
{
    if (len <= 0 || !data)
        return;
    if (converter_) {
        converted_.clear();
        converter_->toConference(data, len, converted_);
        appendSamples(converted_.data(), static_cast<int>(converted_.size()));
    } else if (PcmConverter::isConferenceFormat(format_)) {
        // A chunk longer than one frame (the device delivered late) is cut
        // into frames rather than dropped: dropping it loses the voice.
        std::int16_t samples[AudioFormat::kFrameSamples];
        for (int offset = 0; offset + 1 < len;) {
            const int bytes = std::min<int>((len - offset) & ~1, AudioFormat::kFrameBytes);
            std::memcpy(samples, data + offset, bytes);
            appendSamples(samples, bytes / 2);
            offset += bytes;
        }
    }
    // Any other format was refused when the input was made: nothing to do.
}

void MicrophoneChain::appendSamples(const std::int16_t *samples, int count)
{
    while (count > 0) {
        const int take = std::min(count, AudioFormat::kFrameSamples - frameFill_);
        std::memcpy(frame_ + frameFill_, samples, take * sizeof(std::int16_t));
        frameFill_ += take;
        samples += take;
        count -= take;
        if (frameFill_ == AudioFormat::kFrameSamples) {
            processFrame();
            frameFill_ = 0;
        }
    }
}

void MicrophoneChain::processFrame()
{
    session_.echoCancellers().capture(frame_, processed_);

    level_ = AudioFormat::peakLevel(frame_);

    if (monitor_)
        session_.playMonitor(frame_);

    const int ownId = session_.ownUserId();
    if (ownId != -1) {
        if (CAudioBuffer *ring = session_.speakerRings().ring(ownId))
            ring->Write(reinterpret_cast<const char *>(processed_), AudioFormat::kFrameBytes);
    }

    session_.sendMicrophoneFrame(processed_, opusScratch_);
}
