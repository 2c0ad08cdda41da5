// One mixing period: the order in which the mixed frame reaches the
// canceller, the loudspeaker, the captions and the recorders, with fake sinks.
#include "audiobuffer.h"
#include "audiomixer.h"
#include "speakerrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

} // namespace
