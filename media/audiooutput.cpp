/*
 * Plays 16-bit PCM by queueing it for a device that lives on the audio thread. Initialising picks
 * the device format, adds a converter or an error text for speech, and then opens the stream in
 * place of an earlier one. The writer fills a PlaybackFeed shared with the PlaybackPump, which
 * owns the stream. feed_ and pump_ are set only once the device has started, and until then
 * writeFrame takes nothing.
 */
#include "audiooutput.h"

#include "audiobuffer.h"
#include "audiodevices.h"
#include "playbackfeed.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <utility>

AudioInfo1::AudioInfo1(const QAudioFormat &format, QObject *parent)
    : QIODevice(parent), format_(format)
{
}

qint64 AudioInfo1::readData(char *, qint64)
{
    return 0;
}

qint64 AudioInfo1::writeData(const char *, qint64 len)
{
    return len;
}

// ---------------------------------------------------------------------------

audiooutput::audiooutput(AudioDevices &devices, QObject *parent)
    : QObject(parent), devices_(devices)
{
}

audiooutput::~audiooutput()
{
    closeOutput();
}

void audiooutput::initializeAudio()
{
    initialize(PcmConverter::conferenceFormat(), true);
    createAudioOutput();
}

void audiooutput::initializeAudio(int sampleRate, int channels)
{
    QAudioFormat wanted = PcmConverter::conferenceFormat();
    wanted.setSampleRate(sampleRate);
    wanted.setChannelCount(channels);
    // With false no converter is made, so the caller has to write in the format that
    // deviceFormat() reports.
    initialize(wanted, false);
    createAudioOutput(96000);
}

void audiooutput::initializeSpeech(int bufferBytes)
{
    initialize(PcmConverter::conferenceFormat(), true);
    createAudioOutput(bufferBytes);
}

void audiooutput::initialize(const QAudioFormat &wanted, bool conferenceAudio)
{
    converter_.reset();
    errorText_.clear();
    bool usable = true;
    format_ = devices_.hasOutput() ? devices_.outputFormat(wanted, &usable) : wanted;
    // Speech is written as 16 kHz mono: a device that wants something else
    // gets it converted, or is refused rather than fed noise.
    if (conferenceAudio && !PcmConverter::isConferenceFormat(format_)) {
        // The error text also acts as a flag: createOutput opens nothing while it is set.
        if (usable)
            converter_ = std::make_unique<PcmConverter>(format_);
        else
            errorText_ = QStringLiteral("扬声器不支持会议音频格式，无法播放声音");
    }
    if (companion_) {
        companion_->stop();
        companion_->deleteLater();
    }
    companion_ = new AudioInfo1(format_, this);
}

void audiooutput::createAudioOutput()
{
    // At 16 kHz mono with 2 bytes a sample, 15360 bytes last 480 ms and 7680 bytes 240 ms.
    createOutput(aecModel_ != 0 ? 15360 : 7680);
}

void audiooutput::createAudioOutput(int bufferBytes)
{
    createOutput(bufferBytes);
}

void audiooutput::createOutput(int bufferBytes)
{
    closeOutput();
    if (!errorText_.isEmpty())
        return;
    // What waits before the device and what the device holds together play
    // no longer than the buffer's length: converted speech takes more bytes
    // for the same time.
    const int limitBytes = converter_ ? format_.bytesForDuration(
                                            PcmConverter::conferenceFormat().durationForBytes(bufferBytes))
                                      : bufferBytes;
    // Example: 7680 bytes of speech last 240 ms, for which a 48 kHz stereo 16-bit device needs
    // 46080 bytes, so that becomes the feed's limit.
    auto feed = std::make_shared<PlaybackFeed>(limitBytes);
    PlaybackPump *pump = nullptr;
    devices_.audioThread().call([&] {
        std::unique_ptr<AudioPlaybackStream> stream = devices_.openOutput(format_, bufferBytes);
        if (!stream)
            return;
        auto made = std::make_unique<PlaybackPump>(std::move(stream), feed);
        // A pump that fails to start is destroyed right here, on the thread its stream was made
        // on, and the output stays closed.
        if (made->start())
            pump = made.release();
    });
    if (!pump)
        return;
    pump_ = pump;
    feed_ = std::move(feed);
    if (companion_)
        companion_->start();
}

void audiooutput::closeOutput()
{
    feed_.reset();
    // call waits for the deletion, so the stream is gone from the audio thread before a new one is
    // opened or this object ends.
    if (PlaybackPump *pump = std::exchange(pump_, nullptr))
        devices_.audioThread().call([pump] { delete pump; });
}

int audiooutput::bufferSizeBytes() const
{
    return feed_ ? feed_->deviceBufferSize.load() : 0;
}

int audiooutput::bufferedBytes() const
{
    if (!feed_)
        return 0;
    int held = 0;
    // Asked where the device lives; the pump does not run meanwhile.
    devices_.audioThread().call([&] { held = feed_->queuedBytes() + pump_->heldBytes(); });
    return held;
}

int audiooutput::GetMaxWaveOut(const std::int16_t *frame)
{
    return AudioFormat::peakLevel(frame);
}

int audiooutput::GetMaxWaveOut(const char *frame)
{
    if (!frame)
        return 0;
    std::int16_t samples[AudioFormat::kFrameSamples];
    std::memcpy(samples, frame, sizeof(samples));
    return GetMaxWaveOut(samples);
}

qint64 audiooutput::writeFrame(const char *data, int len)
{
    PlaybackFeed *target = feed_.get();
    if (!target || !data || len <= 0)
        return -1;
    if (!converter_)
        return target->write(data, len);
    // Converting needs whole aligned samples, so the bytes are copied and an odd last byte is
    // dropped.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(len / 2));
    std::memcpy(samples.data(), data, samples.size() * 2);
    const QByteArray converted = converter_->fromConference(samples.data(), static_cast<int>(samples.size()));
    const qint64 written = target->write(converted.constData(), converted.size());
    // An empty conversion also ends here, which keeps the division below from dividing by zero. If
    // 2880 of 5760 converted bytes go in for a 1920-byte frame, that division reports 960.
    if (written < 0 || written >= converted.size())
        return written < 0 ? written : len;
    // Taken in part: report the share of the conference frame that went, so
    // that a full device counts as a playback failure.
    return written * len / converted.size();
}
