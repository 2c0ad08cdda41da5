// The room's audio on the session side: the mixing thread, incoming audio
// (message type 13) and the hand-over of microphone frames to channel 0;
// the state they use is the audio room's (audioroom.h).
#include "zembrica.h"

#include "audiobuffer.h"
#include "audiomixer.h"
#include "audiooutput.h"
#include "ffmpeglink.h"
#include "opusencoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A flood of distinct sender ids must not grow the map without end; real
// rooms have far fewer speakers.
constexpr std::size_t kMaxSpeakerRings = 1000;

// What the session does with each mixed frame.
class SessionMixSinks : public AudioMixSinks
{
public:
    explicit SessionMixSinks(Zembrica &session) : session_(session) {}

    void echoReference(const std::int16_t *frame) override { session_.audioRoom().echoCancellers().playback(frame); }

    void play(const std::int16_t *frame) override
    {
        session_.audioRoom().withOutput(0, [this, frame](audiooutput &output) {
            if (!output.isOpen())
                return;
            const qint64 written = output.writeFrame(reinterpret_cast<const char *>(frame), AudioFormat::kFrameBytes);
            if (written < AudioFormat::kFrameBytes)
                ++session_.statistics().audioPlaybackFailures;
            output.level = audiooutput::GetMaxWaveOut(frame);
        });
    }

    void captions(const std::int16_t *frame) override
    {
        session_.audioRoom().feedCaptions(frame);
    }

    void record(int channel, const std::int16_t *frame) override
    {
        session_.mediaChannels().recordingLink(channel == 1).RecordAudio(frame, AudioFormat::kFrameSamples);
    }

private:
    Zembrica &session_;
};

} // namespace

void Zembrica::InitPlayer()
{
    audioRoom_.clearMix();
    deliverAudioSetting(reinterpret_cast<char *>(audioRoom_.mixBuffer()));
    CreateAudioBufferThread();
}

void Zembrica::deliverAudioSetting(char *buffer)
{
    // channel 0 reads the mix through this pointer while it records.
    mediaChannels_.videoLink().audioFrame = reinterpret_cast<std::int16_t *>(buffer);
}

void Zembrica::CreateAudioBufferThread()
{
    audioRoom_.startMixingThread([this] { AudioBufferThread(this); });
}

void Zembrica::AudioBufferThread(void *session)
{
    auto *self = static_cast<Zembrica *>(session);
    SessionMixSinks sinks(*self);
    AudioRoom &room = self->audioRoom_;
    while (!room.mixingStopRequested()) {
        ++self->statistics_.audioPeriods;
        // A thread held up skips whole periods until it has caught up.
        while (room.behindPeriod()) {
            ++self->statistics_.audioPeriods;
            if (room.mixingStopRequested())
                return;
        }
        if (room.mixingStopRequested())
            return;
        room.mixPeriod(self->roomState_.ownUserId, sinks);
    }
}

bool Zembrica::isMixingThreadRunning()
{
    return audioRoom_.isMixingThreadRunning();
}

void Zembrica::releaseEchoCancellers()
{
    // At shutdown the mixing thread ends at the end of its current period
    // (60 ms at most); only then is nobody left feeding the cancellers.
    audioRoom_.joinStoppedMixingThread();
    // Otherwise the threads run on and the canceller is taken from under them.
    audioRoom_.echoCancellers().release();
}

void Zembrica::dealAudioFrame(const char *payload, int length)
{
    const int headSize = static_cast<int>(sizeof(CAudioHead));
    if (!streamSettings_.receiveAudio || !payload || length < headSize)
        return;
    CAudioHead head{};
    std::memcpy(&head, payload, sizeof(head));
    if (head.userId == roomState_.ownUserId)
        return;

    CAudioBuffer *ring = audioRoom_.speakerRings().ring(head.userId, kMaxSpeakerRings);
    statistics_.transfer.audioReceiveBytes += length;
    if (!ring)
        return;

    const int packetBytes = std::min(length - headSize, COpusEncoder::kMaxPacketBytes);
    if (packetBytes <= 0)
        return;
    std::int16_t pcm[AudioFormat::kFrameSamples];
    const int samples = ring->Decode(reinterpret_cast<const unsigned char *>(payload + headSize), packetBytes, pcm);
    // Only what was actually decoded goes in: a short or failed decode must
    // not queue stale samples.
    if (samples > 0)
        ring->Write(reinterpret_cast<const char *>(pcm), samples * 2);
}

bool SessionAudio::microphoneOn() const
{
    return session_.streamSettings().sendAudio != 0;
}

int SessionAudio::ownUserId() const
{
    return session_.roomState().ownUserId;
}

EchoCancellers &SessionAudio::echoCancellers()
{
    return session_.audioRoom().echoCancellers();
}

SpeakerRings &SessionAudio::speakerRings()
{
    return session_.audioRoom().speakerRings();
}

void SessionAudio::playMonitor(const std::int16_t *frame)
{
    session_.audioRoom().withOutput(1, [frame](audiooutput &output) {
        output.writeFrame(reinterpret_cast<const char *>(frame), AudioFormat::kFrameBytes);
    });
}

void SessionAudio::sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch)
{
    session_.sendMicrophoneFrame(processed, scratch);
}

void Zembrica::sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch)
{
    CFFmpgLink &channel = mediaChannels_.videoLink();
    // The audio head carries channel 0's copy of the id the server gave us.
    channel.localUserId = roomState_.ownUserId.load();
    channel.EnCode(processed, scratch);
}
