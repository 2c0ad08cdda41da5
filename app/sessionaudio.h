#pragma once

// The session as the microphone chain sees it (AudioSession): the
// microphone switch, the own user id, the echo canceller, the speaker rings,
// the monitor output and channel 0's sender, all of them the session's.
//
// Threads: see AudioSession; the session outlives every caller.

#include "audiosession.h"

class Zembrica;

class SessionAudio : public AudioSession
{
public:
    explicit SessionAudio(Zembrica &session) : session_(session) {}

    bool microphoneOn() const override;
    int ownUserId() const override;
    EchoCancellers &echoCancellers() override;
    SpeakerRings &speakerRings() override;
    void playMonitor(const std::int16_t *frame) override;
    void sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch) override;

private:
    Zembrica &session_;
};
