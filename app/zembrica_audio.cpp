// The room's audio on the session side: the mixing thread, incoming audio
// (message type 13), the hand-over of microphone frames to channel 0, and
// the audio devices the session owns.
#include "zembrica.h"

#include "SpeechRecognizerWrapper.h"
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audioinput.h"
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

    void echoReference(const std::int16_t *frame) override { session_.echoCancellers.playback(frame); }

    void play(const std::int16_t *frame) override
    {
        session_.withAudioOutput(0, [this, frame](audiooutput &output) {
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
        std::lock_guard<std::mutex> lock(session_.captionClientMutex);
        SpeechRecognizerWrapper *client = session_.captionClient;
        if (client && client->isCaptionsActive())
            client->AddAudioToQueue(frame, AudioFormat::kFrameSamples);
    }

    void record(int channel, const std::int16_t *frame) override
    {
        CFFmpgLink *link = channel == 1 ? session_.screenLink : session_.videoLink;
        if (link)
            link->RecordAudio(frame, AudioFormat::kFrameSamples);
    }

private:
    Zembrica &session_;
};

} // namespace

void Zembrica::InitPlayer()
{
    std::memset(mixBuffer, 0, sizeof(mixBuffer));
    deliverAudioSetting(reinterpret_cast<char *>(mixBuffer));
    CreateAudioBufferThread();
}

void Zembrica::setCaptionClient(SpeechRecognizerWrapper *client)
{
    std::lock_guard<std::mutex> lock(captionClientMutex);
    captionClient = client;
}

void Zembrica::deliverAudioSetting(char *buffer)
{
    // channel 0 reads the mix through this pointer while it records.
    if (videoLink)
        videoLink->audioFrame = reinterpret_cast<std::int16_t *>(buffer);
}

void Zembrica::CreateAudioBufferThread()
{
    std::lock_guard<std::mutex> lock(audioThreadMutex_);
    if (audioThread_.joinable())
        return;
    audioThread_ = std::thread(&Zembrica::AudioBufferThread, this);
}

void Zembrica::AudioBufferThread(void *session)
{
    auto *self = static_cast<Zembrica *>(session);
    SessionMixSinks sinks(*self);
    while (!self->exit) {
        ++self->statistics_.audioPeriods;
        // A thread held up skips whole periods until it has caught up.
        while (self->audioPacer.Delay(60)) {
            ++self->statistics_.audioPeriods;
            if (self->exit)
                return;
        }
        if (self->exit)
            return;
        mixAudioPeriod(self->speakerRings, self->roomState_.ownUserId, self->mixBuffer, sinks);
    }
}

bool Zembrica::isMixingThreadRunning()
{
    std::lock_guard<std::mutex> lock(audioThreadMutex_);
    return audioThread_.joinable();
}

void Zembrica::releaseEchoCancellers()
{
    // At shutdown the mixing thread ends at the end of its current period
    // (60 ms at most); only then is nobody left feeding the cancellers.
    if (exit) {
        std::lock_guard<std::mutex> lock(audioThreadMutex_);
        if (audioThread_.joinable() && audioThread_.get_id() != std::this_thread::get_id())
            audioThread_.join();
    }
    // Otherwise the threads run on and the canceller is taken from under them.
    echoCancellers.release();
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

    CAudioBuffer *ring = speakerRings.ring(head.userId, kMaxSpeakerRings);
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
    return session_.echoCancellers;
}

SpeakerRings &SessionAudio::speakerRings()
{
    return session_.speakerRings;
}

void SessionAudio::playMonitor(const std::int16_t *frame)
{
    session_.withAudioOutput(1, [frame](audiooutput &output) {
        output.writeFrame(reinterpret_cast<const char *>(frame), AudioFormat::kFrameBytes);
    });
}

void SessionAudio::sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch)
{
    session_.sendMicrophoneFrame(processed, scratch);
}

void Zembrica::sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch)
{
    if (!videoLink)
        return;
    // The audio head carries channel 0's copy of the id the server gave us.
    videoLink->localUserId = roomState_.ownUserId.load();
    videoLink->EnCode(processed, scratch);
}

// ---------------------------------------------------------------------------
// Audio devices

void Zembrica::setAudioDevices(std::unique_ptr<AudioDevices> devices)
{
    audioDevices_ = std::move(devices);
}

AudioDevices &Zembrica::audioDevices()
{
    if (!audioDevices_)
        audioDevices_ = std::make_unique<SystemAudioDevices>();
    return *audioDevices_;
}

void Zembrica::openAudioOutputs()
{
    for (int i = 0; i < 2; ++i) {
        auto output = std::make_unique<audiooutput>(audioDevices());
        output->setEchoCancellerModel(echoCancellers.aecModel);
        output->initializeAudio();
        std::unique_ptr<audiooutput> replaced;
        {
            std::lock_guard<std::mutex> lock(audioDevicesMutex_);
            replaced.reset(std::exchange(audioOutput[i], output.release()));
        }
    }
}

bool Zembrica::openAudioDevices()
{
    openAudioOutputs();
    delete std::exchange(microphoneInput, nullptr);
    microphoneInput = new auidoinput(audioDevices(), audioSession_);
    return microphoneInput->initializeAudio() == 1;
}

void Zembrica::closeAudioDevices()
{
    // Capture first: the microphone's thread writes to the monitor output.
    delete std::exchange(microphoneInput, nullptr);
    std::unique_ptr<audiooutput> closing[3];
    {
        std::lock_guard<std::mutex> lock(audioDevicesMutex_);
        for (int i = 0; i < 3; ++i)
            closing[i].reset(std::exchange(audioOutput[i], nullptr));
    }
}

bool Zembrica::withAudioOutput(int index, const std::function<void(audiooutput &)> &fn)
{
    std::lock_guard<std::mutex> lock(audioDevicesMutex_);
    audiooutput *output = index >= 0 && index < 3 ? audioOutput[index] : nullptr;
    if (!output)
        return false;
    fn(*output);
    return true;
}
