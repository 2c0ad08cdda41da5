// The mixing period's order, incoming audio messages, and the microphone's
// frames leaving through channel 0, with fake sinks in place of devices.
#include "audiobuffer.h"
#include "audioinput.h"
#include "audiomixer.h"
#include "ffmpeglink.h"
#include "opusencoder.h"
#include "pcmconverter.h"
#include "speakerrings.h"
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
    zembrica->speakerRings.clear();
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
    void addRing(int userId, std::int16_t value)
    {
        rings.ring(userId)->Write(reinterpret_cast<const char *>(frameOf(value).data()), AudioFormat::kFrameBytes);
    }
    SpeakerRings rings;
    std::int16_t mix[AudioFormat::kFrameSamples];
    RecordingSinks sinks;
};

TEST_F(MixingPeriod, LoudspeakerHearsRemotesOnlyCaptionsAndRecordersAlsoTheOwnVoice)
{
    addRing(3, 100);
    addRing(7, 20);
    addRing(5, 4000); // the own microphone
    mixAudioPeriod(rings, 5, mix, sinks);
    const std::vector<std::string> expected = {"echo 120", "play 120", "captions 4120", "record1 4120",
                                               "record0 4120"};
    EXPECT_EQ(sinks.calls, expected);
}

TEST_F(MixingPeriod, WithoutOwnIdEveryRingIsARemoteSpeaker)
{
    addRing(-1, 50);
    addRing(2, 25);
    mixAudioPeriod(rings, -1, mix, sinks);
    const std::vector<std::string> expected = {"echo 75", "play 75", "captions 75", "record1 75", "record0 75"};
    EXPECT_EQ(sinks.calls, expected);
}

TEST_F(MixingPeriod, NoSpeakerGivesSilenceEveryPeriod)
{
    for (int i = 0; i < 3; ++i)
        mixAudioPeriod(rings, 1, mix, sinks);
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
    mixAudioPeriod(rings, 0, mix, sinks);
    // -30000 (id 1) + 30000 (id 4) = 0, + 30000 (id 9) = 30000: nothing clips.
    EXPECT_EQ(mix[0], 30000);
    EXPECT_DOUBLE_EQ(rings.find(9)->currentGain(), 1.0);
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
        CAudioBuffer *ring = zembrica->speakerRings.find(userId);
        return ring ? ring->queuedBytes() : -1;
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

} // namespace

namespace {

// Channel 0's microphone sender, fed by the real microphone path.
class MicrophoneSender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zembrica->sendAudio = 1;
        zembrica->echoCancellers.isAEC = 0;
        zembrica->ownUserId = 7;
        link = zembrica->videoLink;
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->opusEncoder, nullptr);
        zembrica->frameSender = [this](const char *data, int size) {
            // Called on the microphone's audio thread; read after it is idle.
            messages.emplace_back(data, data + size);
            return size;
        };
        info.start();
    }
    void TearDown() override
    {
        info.stop();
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
        ASSERT_TRUE(info.waitUntilProcessed(std::chrono::seconds(5)));
    }
    CFFmpgLink *link = nullptr;
    AudioInfo info{zembrica->audioSession(), PcmConverter::conferenceFormat(), nullptr};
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
    CAudioBuffer *ring = zembrica->speakerRings.find(7);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->queuedBytes(), AudioFormat::kFrameBytes);
}

} // namespace
