#pragma once

// The microphone's processing. Device bytes are converted to conference
// audio and cut into 60 ms frames; each frame loses the loudspeaker's echo
// and the noise, then goes, in this order, to the level meter (raw frame),
// the monitor (raw frame, while it is on), the local speaker's ring (once
// the user id is known) and channel 0's sender.
//
// Threads: write runs on one thread at a time (the microphone's audio
// thread). The level and monitor atomics belong to the owner, which reads
// and sets them from any thread.

#include "audiobuffer.h"
#include "pcmconverter.h"

#include <QAudioFormat>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AudioSession;

class MicrophoneChain
{
public:
    MicrophoneChain(AudioSession &session, const QAudioFormat &deviceFormat, std::atomic<int> &level,
                    const std::atomic<bool> &monitor);
    MicrophoneChain(const MicrophoneChain &) = delete;
    MicrophoneChain &operator=(const MicrophoneChain &) = delete;

    // Bytes as the device delivered them.
    void write(const char *data, int len);
    // The stream lost bytes: a partly received device sample and a partly
    // filled frame are dropped, so the next bytes start a whole sample and
    // a whole frame.
    void restartStream();

private:
    void appendSamples(const std::int16_t *samples, int count);
    void processFrame();

    AudioSession &session_;
    QAudioFormat format_;
    std::atomic<int> &level_;
    const std::atomic<bool> &monitor_;
    std::unique_ptr<PcmConverter> converter_;
    std::vector<std::int16_t> converted_;
    std::int16_t frame_[AudioFormat::kFrameSamples] = {};
    int frameFill_ = 0; // samples already in frame_
    std::int16_t processed_[AudioFormat::kFrameSamples] = {};
    unsigned char opusScratch_[4000] = {};
};
