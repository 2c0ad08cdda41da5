/*
 * Sums the remote voices into one zeroed frame and hands that same buffer to the sinks, first
 * without the local voice, then with it.
 */
#include "audiomixer.h"

#include "audiobuffer.h"
#include "speakerrings.h"

#include <cstring>

void mixAudioPeriod(const SpeakerRings &rings, int ownUserId, std::int16_t *mix, AudioMixSinks &sinks)
{
    std::memset(mix, 0, AudioFormat::kFrameBytes);
    char *bytes = reinterpret_cast<char *>(mix);
    CAudioBuffer *own = nullptr;
    rings.forEach([&](int userId, CAudioBuffer *ring) {
        // While the own id is still -1, own stays null and each ring is mixed as a remote one.
        if (ownUserId != -1 && userId == ownUserId)
            own = ring;
        else
            ring->ReadAndMix(bytes, AudioFormat::kFrameBytes);
    });
    // The canceller must hear exactly what the loudspeaker plays: remote voices only.
    sinks.echoReference(mix);
    sinks.play(mix);
    if (own)
        own->ReadAndMix(bytes, AudioFormat::kFrameBytes);
    sinks.captions(mix);
    sinks.record(1, mix);
    sinks.record(0, mix);
}
