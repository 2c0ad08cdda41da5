// The mixing period's order, incoming audio messages, and the microphone's
// frame assembly, with fake sinks in place of devices.
#include "audiobuffer.h"
#include "audioinput.h"
#include "audiomixer.h"
#include "ffmpeglink.h"
#include "opusencoder.h"
#include "pcmconverter.h"
#include "zembrica.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The session's rings outlive a test case; each case starts without any.
void clearSpeakerRings()
{
    std::lock_guard<std::mutex> lock(zembrica->remoteAudioMutex);
    for (auto &entry : zembrica->remoteAudio)
        delete entry.second;
    zembrica->remoteAudio.clear();
}

std::vector<std::int16_t> frameOf(std::int16_t value)
{
    return std::vector<std::int16_t>(AudioFormat::kFrameSamples, value);
}

// Records each call with the first sample of the frame it saw.
class RecordingSinks : public AudioMixSinks
{
public:
    std::vector<std::string> calls;
    void echoReference(const std::int16_t *f) override { calls.push_back("echo " + std::to_string(f[0])); }
    void play(const std::int16_t *f) override { calls.push_back("play " + std::to_string(f[0])); }
    void captions(const std::int16_t *f) override { calls.push_back("captions " + std::to_string(f[0])); }
    void record(int channel, const std::int16_t *f) override
    {
        calls.push_back("record" + std::to_string(channel) + " " + std::to_string(f[0]));
    }
};

class MixingPeriod : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto &entry : rings)
            delete entry.second;
    }
    void addRing(int userId, std::int16_t value)
    {
        auto *ring = new CAudioBuffer(6);
        ring->Write(reinterpret_cast<const char *>(frameOf(value).data()), AudioFormat::kFrameBytes);
        rings[userId] = ring;
    }
    std::map<int, CAudioBuffer *> rings;
    std::mutex mutex;
    std::int16_t mix[AudioFormat::kFrameSamples];
    RecordingSinks sinks;
};

TEST_F(MixingPeriod, LoudspeakerHearsRemotesOnlyCaptionsAndRecordersAlsoTheOwnVoice)
{
    addRing(3, 100);
    addRing(7, 20);
    addRing(5, 4000); // the own microphone
    mixAudioPeriod(rings, mutex, 5, mix, sinks);
    const std::vector<std::string> expected = {"echo 120", "play 120", "captions 4120", "record1 4120",
                                               "record0 4120"};
    EXPECT_EQ(sinks.calls, expected);
}

TEST_F(MixingPeriod, WithoutOwnIdEveryRingIsARemoteSpeaker)
{
    addRing(-1, 50);
    addRing(2, 25);
    mixAudioPeriod(rings, mutex, -1, mix, sinks);
    const std::vector<std::string> expected = {"echo 75", "play 75", "captions 75", "record1 75", "record0 75"};
    EXPECT_EQ(sinks.calls, expected);
}

TEST_F(MixingPeriod, NoSpeakerGivesSilenceEveryPeriod)
{
    for (int i = 0; i < 3; ++i)
        mixAudioPeriod(rings, mutex, 1, mix, sinks);
    ASSERT_EQ(sinks.calls.size(), 15u);
    EXPECT_EQ(sinks.calls[1], "play 0");
    EXPECT_EQ(sinks.calls[6], "play 0");
    EXPECT_EQ(sinks.calls[11], "play 0");
}

TEST_F(MixingPeriod, SpeakersAreMixedInAscendingUserIdOrder)
{
    // The adaptive gain makes the order visible: the ring that clips first
    // takes the gain cut, so its sample alone decides the full-scale result.
    addRing(9, 30000);
    addRing(4, 30000);
    addRing(1, -30000);
    mixAudioPeriod(rings, mutex, 0, mix, sinks);
    // -30000 (id 1) + 30000 (id 4) = 0, + 30000 (id 9) = 30000: nothing clips.
    EXPECT_EQ(mix[0], 30000);
    EXPECT_DOUBLE_EQ(rings[9]->currentGain(), 1.0);
}

// ---------------------------------------------------------------------------
// Incoming audio messages (type 13) through the dispatcher.

class IncomingAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zembrica->ownUserId = 10;
        zembrica->receiveAudio = 1;
        encoder.init();
    }
    void TearDown() override { clearSpeakerRings(); }
    std::vector<char> payloadFrom(int userId)
    {
        std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
        for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
            tone[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.2));
        unsigned char scratch[COpusEncoder::kMaxPacketBytes];
        const int n = encoder.encode(tone.data(), scratch);
        std::vector<char> message = COpusEncoder::buildMessage(scratch, n, userId);
        return std::vector<char>(message.begin() + Wire::kHeadSize, message.end());
    }
    int queuedFor(int userId)
    {
        std::lock_guard<std::mutex> lock(zembrica->remoteAudioMutex);
        auto it = zembrica->remoteAudio.find(userId);
        return it == zembrica->remoteAudio.end() ? -1 : it->second->queuedBytes();
    }
    COpusEncoder encoder;
};

TEST_F(IncomingAudio, FirstPacketCreatesTheRingAndQueuesOneFrame)
{
    std::vector<char> payload = payloadFrom(4);
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    EXPECT_EQ(queuedFor(4), AudioFormat::kFrameBytes);
}

struct IgnoredCase {
    const char *name;
    int senderId;
    int receiveAudio;
    int truncateTo; // -1 keeps the whole payload
};

class IgnoredAudio : public IncomingAudio, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredAudio, NothingIsQueued)
{
    const IgnoredCase &c = GetParam();
    zembrica->receiveAudio = c.receiveAudio;
    std::vector<char> payload = payloadFrom(c.senderId);
    if (c.truncateTo >= 0)
        payload.resize(static_cast<std::size_t>(c.truncateTo));
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    EXPECT_LE(queuedFor(c.senderId), 0);
}

INSTANTIATE_TEST_SUITE_P(Dispatcher, IgnoredAudio,
                         ::testing::Values(IgnoredCase{"OwnVoiceComingBack", 10, 1, -1},
                                           IgnoredCase{"ReceiveAudioOff", 4, 0, -1},
                                           IgnoredCase{"ShorterThanTheHead", 4, 1, 11},
                                           IgnoredCase{"HeadWithoutPacket", 4, 1, 12}),
                         [](const ::testing::TestParamInfo<IgnoredCase> &info) { return std::string(info.param.name); });

TEST_F(IncomingAudio, UndecodablePacketQueuesNothing)
{
    std::vector<char> payload = payloadFrom(4);
    payload.resize(15);
    std::memset(payload.data() + 12, 0xFF, 3);
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    EXPECT_EQ(queuedFor(4), 0);
}

// ---------------------------------------------------------------------------
// Microphone frames.

class Microphone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zembrica->sendAudio = 1;
        zembrica->isAEC = 0;
        zembrica->ownUserId = -1;
        info.setFrameSender([this](const std::int16_t *processed, unsigned char *) {
            sent.emplace_back(processed, processed + AudioFormat::kFrameSamples);
        });
        info.start();
    }
    void TearDown() override { clearSpeakerRings(); }
    void feed(const std::vector<std::int16_t> &samples, int chunkBytes)
    {
        const char *data = reinterpret_cast<const char *>(samples.data());
        const int total = static_cast<int>(samples.size() * 2);
        for (int offset = 0; offset < total; offset += chunkBytes)
            info.write(data + offset, std::min(chunkBytes, total - offset));
    }
    static std::vector<std::int16_t> ramp(int count)
    {
        std::vector<std::int16_t> v(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            v[i] = static_cast<std::int16_t>(i % 30000);
        return v;
    }
    AudioInfo info{PcmConverter::conferenceFormat(), nullptr};
    std::vector<std::vector<std::int16_t>> sent;
};

TEST_F(Microphone, ThousandByteChunksCompleteAFrameEverySecondCall)
{
    const auto samples = ramp(1500); // 3000 bytes
    feed(samples, 1000);
    ASSERT_EQ(sent.size(), 1u);
    // The frame continues exactly where the stream left it (80 bytes over).
    EXPECT_EQ(sent[0][0], 0);
    EXPECT_EQ(sent[0][959], 959);
    const auto more = ramp(1500 + 420);
    feed(std::vector<std::int16_t>(more.begin() + 1500, more.end()), 840);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][0], 960);
    EXPECT_EQ(sent[1][959], 1919);
}

TEST_F(Microphone, ChunkOfSeveralFramesIsProcessedFrameByFrame)
{
    const auto samples = ramp(3 * 960 + 100);
    feed(samples, static_cast<int>(samples.size() * 2));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2][0], 1920);
    EXPECT_EQ(sent[2][959], 2879);
}

TEST_F(Microphone, SwitchedOffProcessesNothingAndKeepsTheLevel)
{
    feed(ramp(960), 1920);
    const int level = info.level;
    EXPECT_EQ(level, 959);
    zembrica->sendAudio = 0;
    feed(std::vector<std::int16_t>(960, 20000), 1920);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(info.level, level);
}

TEST_F(Microphone, OwnVoiceIsStoredOnlyOnceTheUserIdIsKnown)
{
    feed(ramp(960), 1920);
    EXPECT_EQ(sent.size(), 1u);
    {
        std::lock_guard<std::mutex> lock(zembrica->remoteAudioMutex);
        EXPECT_TRUE(zembrica->remoteAudio.empty());
    }
    zembrica->ownUserId = 42;
    feed(ramp(960), 1920);
    std::lock_guard<std::mutex> lock(zembrica->remoteAudioMutex);
    ASSERT_EQ(zembrica->remoteAudio.count(42), 1u);
    EXPECT_EQ(zembrica->remoteAudio[42]->queuedBytes(), AudioFormat::kFrameBytes);
}

TEST_F(Microphone, WithoutEchoCancellationTheProcessedFrameIsTheRawFrame)
{
    const auto samples = ramp(960);
    feed(samples, 1920);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], samples);
}

TEST(MicrophoneFormat, OtherDeviceFormatIsConvertedToConferenceAudio)
{
    // A 48 kHz stereo float device: one second must give one second of
    // 16 kHz mono, with the tone's pitch kept.
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleSize(32);
    format.setSampleType(QAudioFormat::Float);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    ASSERT_TRUE(PcmConverter::isSupported(format));
    PcmConverter converter(format);
    std::vector<float> interleaved(48000 * 2);
    for (int i = 0; i < 48000; ++i)
        interleaved[2 * i] = interleaved[2 * i + 1] = 0.25f * std::sin(2.0 * M_PI * 500.0 * i / 48000.0);
    std::vector<std::int16_t> out;
    converter.toConference(reinterpret_cast<const char *>(interleaved.data()),
                           static_cast<int>(interleaved.size() * sizeof(float)), out);
    EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 2.0);
    int crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 1000, 4);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 8192, 200);
}

TEST(MicrophoneFormat, UnusableFormatIsRefused)
{
    QAudioFormat format = PcmConverter::conferenceFormat();
    format.setByteOrder(QAudioFormat::BigEndian);
    EXPECT_FALSE(PcmConverter::isSupported(format));
    format = PcmConverter::conferenceFormat();
    format.setSampleSize(24);
    EXPECT_FALSE(PcmConverter::isSupported(format));
}

} // namespace

namespace {

// Channel 0's microphone sender, fed by the real microphone path.
class MicrophoneSender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zembrica->sendAudio = 1;
        zembrica->isAEC = 0;
        zembrica->ownUserId = 7;
        link = zembrica->videoLink;
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->opusEncoder, nullptr);
        zembrica->frameSender = [this](const char *data, int size) {
            messages.emplace_back(data, data + size);
            return size;
        };
        info.start();
    }
    void TearDown() override
    {
        zembrica->frameSender = nullptr;
        link->sendAudio = 0;
        clearSpeakerRings();
    }
    void speakOneFrame()
    {
        std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
        for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
            tone[i] = static_cast<std::int16_t>(5000 * std::sin(i * 0.3));
        info.write(reinterpret_cast<const char *>(tone.data()), AudioFormat::kFrameBytes);
    }
    CFFmpgLink *link = nullptr;
    AudioInfo info{PcmConverter::conferenceFormat(), nullptr};
    std::vector<std::vector<char>> messages;
};

TEST_F(MicrophoneSender, FrameLeavesAsOneAudioMessageWithTheOwnId)
{
    link->sendAudio = 1;
    speakOneFrame();
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<char> &m = messages[0];
    ASSERT_GT(m.size(), 21u);
    std::int32_t total, userId;
    std::memcpy(&total, m.data() + 4, 4);
    std::memcpy(&userId, m.data() + 13, 4);
    EXPECT_EQ(total, static_cast<std::int32_t>(m.size()));
    EXPECT_EQ(static_cast<std::uint8_t>(m[8]), Wire::Audio);
    EXPECT_EQ(userId, 7);
    // The packet decodes back into a whole frame.
    CAudioBuffer ring(6);
    std::int16_t pcm[AudioFormat::kFrameSamples];
    EXPECT_EQ(ring.Decode(reinterpret_cast<const unsigned char *>(m.data() + 21), static_cast<int>(m.size()) - 21, pcm),
              AudioFormat::kFrameSamples);
}

TEST_F(MicrophoneSender, ClosedGateSendsNothingButKeepsTheOwnVoice)
{
    link->sendAudio = 0;
    speakOneFrame();
    EXPECT_TRUE(messages.empty());
    std::lock_guard<std::mutex> lock(zembrica->remoteAudioMutex);
    ASSERT_EQ(zembrica->remoteAudio.count(7), 1u);
    EXPECT_EQ(zembrica->remoteAudio[7]->queuedBytes(), AudioFormat::kFrameBytes);
}

} // namespace
