#pragma once

// One 60 ms period of the room's audio, apart from the thread that paces it.

#include <cstdint>

class SpeakerRings;

// Where a mixed frame goes, in the order of the period.
class AudioMixSinks
{
public:
    virtual ~AudioMixSinks() = default;
    // The loudspeaker signal, as the echo canceller's far-end reference.
    virtual void echoReference(const std::int16_t *frame) = 0;
    virtual void play(const std::int16_t *frame) = 0;
    virtual void captions(const std::int16_t *frame) = 0;
    // channel 1 (screen recording) first, then channel 0 (camera recording).
    virtual void record(int channel, const std::int16_t *frame) = 0;
};

// Mixes one frame of every remote ring (ascending user id, the own id
// excepted) into mix, gives it to the canceller and the loudspeaker, then
// adds the own ring (the local microphone) for the captions and recorders.
// The map's mutex is held only while it is walked, never while a sink runs.
void mixAudioPeriod(const SpeakerRings &rings, int ownUserId, std::int16_t *mix, AudioMixSinks &sinks);
