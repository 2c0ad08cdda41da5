#pragma once

// What the microphone chain needs of the conference session. The session
// implements it and outlives every audio thread that calls it.
//
// Threads: called from the microphone's audio thread (microphoneOn also from
// the capture callback's thread); implementations use only atomics and
// objects with their own locks.

#include <cstdint>

class EchoCancellers;
class SpeakerRings;

class AudioSession
{
public:
    virtual ~AudioSession() = default;

    // The microphone switch: while it is off, captured audio is dropped
    // before any processing.
    virtual bool microphoneOn() const = 0;
    // The local user's id from the server, -1 until it is known.
    virtual int ownUserId() const = 0;
    virtual EchoCancellers &echoCancellers() = 0;
    virtual SpeakerRings &speakerRings() = 0;
    // One raw 960-sample frame to the microphone monitor (the audio settings
    // dialog's microphone test).
    virtual void playMonitor(const std::int16_t *frame) = 0;
    // One processed 960-sample frame to channel 0's Opus sender; scratch has
    // room for one packet.
    virtual void sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch) = 0;
};
