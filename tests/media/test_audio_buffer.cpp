// Speaker rings, the adaptive-gain mix, the pacer on an injected clock, and
// the Opus round trip with its type-13 framing.
#include "audiobuffer.h"
#include "opusencoder.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A frame is 960 samples, or 1920 bytes. Filling it with a single value lets a test tell from one
// sample which frame came back.
std::vector<std::int16_t> constantFrame(std::int16_t value)
{
    return std::vector<std::int16_t>(AudioFormat::kFrameSamples, value);
}

// The const overload also takes temporaries, which the other one cannot bind. Such a pointer is
// good only until the end of the statement, so it can go straight into Write but must not be
// stored.
const char *bytes(const std::vector<std::int16_t> &v)
{
    return reinterpret_cast<const char *>(v.data());
}

char *bytes(std::vector<std::int16_t> &v)
{
    return reinterpret_cast<char *>(v.data());
}

TEST(SpeakerRing, OverflowDropsTheOldestFrame)
{
    // Six frames fit, so of the values 100 to 700 only the 100 is pushed out, and the reads below
    // give 200 to 700.
    CAudioBuffer ring(6);
    for (int i = 1; i <= 7; ++i)
        ring.Write(bytes(constantFrame(static_cast<std::int16_t>(i * 100))), AudioFormat::kFrameBytes);
    EXPECT_EQ(ring.queuedBytes(), 6 * AudioFormat::kFrameBytes);
    for (int expected = 2; expected <= 7; ++expected) {
        // ReadAndMix adds to what the buffer already holds, so each read needs a fresh zeroed
        // frame; a reused one would pile up the earlier values.
        auto mix = constantFrame(0);
        ring.ReadAndMix(bytes(mix), AudioFormat::kFrameBytes);
        EXPECT_EQ(mix.front(), expected * 100);
        EXPECT_EQ(mix.back(), expected * 100);
    }
    EXPECT_EQ(ring.queuedBytes(), 0);
}

TEST(SpeakerRing, OverflowInsideAFrameKeepsTheNewestBytesInOrder)
{
    // Writes that do not line up with the ring's end wrap correctly.
    CAudioBuffer ring(1);
    std::vector<std::int16_t> ramp(700);
    for (int i = 0; i < 700; ++i)
        ramp[i] = static_cast<std::int16_t>(i);
    // Sizes are in bytes: 700 samples are 1400 bytes and fit the 1920-byte ring, so only the
    // second write overflows, pushing out 1400 - 960 = 440 samples.
    ring.Write(bytes(ramp), 1400);
    ring.Write(bytes(ramp), 1400); // 1400 samples into a 960-sample ring
    auto mix = constantFrame(0);
    ring.ReadAndMix(bytes(mix), AudioFormat::kFrameBytes);
    // The newest 960 samples: the last 260 of the first write, then all 700.
    EXPECT_EQ(mix[0], 440);
    EXPECT_EQ(mix[259], 699);
    // The ramp starts again where the second write begins, at index 960 - 700 = 260, so a wrong
    // wrap would show as a shifted seam.
    EXPECT_EQ(mix[260], 0);
    EXPECT_EQ(mix[959], 699);
}

TEST(SpeakerRing, HalfFilledRingMixesOnlyWhatItHolds)
{
    CAudioBuffer ring(6);
    std::vector<std::int16_t> half(480, 1000);
    ring.Write(bytes(half), 960);
    // Starting from 7 keeps the outcomes apart: mixed samples become 1007, untouched ones stay 7,
    // and ones overwritten with silence would read 0.
    auto mix = constantFrame(7);
    ring.ReadAndMix(bytes(mix), AudioFormat::kFrameBytes);
    EXPECT_EQ(mix[0], 1007);
    EXPECT_EQ(mix[479], 1007);
    EXPECT_EQ(mix[480], 7);
    EXPECT_EQ(mix[959], 7);
}

struct ClipCase {
    const char *name;
    std::int16_t mixSample;
    std::int16_t ringSample;
    std::int16_t result;
    // The gain that brings a clipping sum back to full scale: -20000 twice is -40000, and -32768 /
    // -40000 = 0.8192. It is 1.0 when the sum fits.
    double gainBeforeRecovery;
};

class AdaptiveGain : public ::testing::TestWithParam<ClipCase> {};

TEST_P(AdaptiveGain, ClippingSumLowersTheGainToFullScaleThenRecovers)
{
    const ClipCase &c = GetParam();
    CAudioBuffer ring(1);
    std::vector<std::int16_t> one(1, c.ringSample);
    // With one sample per call there is a single recovery step for each ReadAndMix, so the
    // expected gain can be worked out by hand.
    ring.Write(bytes(one), 2);
    std::vector<std::int16_t> mix(1, c.mixSample);
    ring.ReadAndMix(bytes(mix), 2);
    EXPECT_EQ(mix[0], c.result);
    // A step closes 1/32 of the distance to 1.0: 0.8192 + 0.1808 / 32 = 0.82485. A gain of 1.0
    // stays put.
    const double recovered = c.gainBeforeRecovery + (1.0 - c.gainBeforeRecovery) / 32.0;
    EXPECT_NEAR(ring.currentGain(), recovered, 1e-9);

    // The gain carries over to the next call and keeps recovering.
    std::vector<std::int16_t> quiet(1, 100);
    ring.Write(bytes(quiet), 2);
    std::vector<std::int16_t> next(1, 0);
    ring.ReadAndMix(bytes(next), 2);
    // The scaled sample is cut toward zero, not rounded: 100 * 0.82485 = 82.485 gives 82.
    EXPECT_EQ(next[0], static_cast<int>(100 * recovered));
    EXPECT_NEAR(ring.currentGain(), recovered + (1.0 - recovered) / 32.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Mix, AdaptiveGain,
    ::testing::Values(ClipCase{"PositiveOverflow", 30000, 30000, 32767, 32767.0 / 60000.0},
                      ClipCase{"NegativeOverflow", -20000, -20000, -32768, 0.8192},
                      ClipCase{"NoClip", 1000, 2000, 3000, 1.0}),
    [](const ::testing::TestParamInfo<ClipCase> &info) { return std::string(info.param.name); });

// A clock the test moves by hand: work advances it, sleeping advances it.
struct FakeClock {
    int now = 1000;
    std::vector<int> sleeps;
    // The callbacks capture this, so a FakeClock has to stay where it was built. It is declared
    // last so that now and sleeps exist before the pacer can call back.
    CAudioDelay pacer{[this] { return now; },
                      [this](int ms) {
                          sleeps.push_back(ms);
                          // Wraps at 32 bits as the real clock does.
                          now = static_cast<int>(static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(ms));
                      }};
};

TEST(Pacer, SteadyWorkSettlesAtTheRestOfThePeriod)
{
    FakeClock clock;
    // The first call has no earlier one to measure from: it returns true and does not sleep.
    EXPECT_TRUE(clock.pacer.Delay(60));
    EXPECT_TRUE(clock.sleeps.empty());
    for (int i = 0; i < 5; ++i) {
        // 10 ms of work and 50 ms of sleep fill the 60 ms period. Any error carried from round to
        // round would make the budget drift away from 50.
        clock.now += 10; // the cycle's work
        EXPECT_FALSE(clock.pacer.Delay(60));
        EXPECT_EQ(clock.pacer.budgetMs(), 50);
        ASSERT_EQ(clock.sleeps.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(clock.sleeps.back(), 50);
    }
}

TEST(Pacer, LongStallSkipsWholePeriodsThenGoesOn)
{
    FakeClock clock;
    clock.pacer.Delay(60);
    clock.now += 10;
    clock.pacer.Delay(60); // budget 50, sleeps 50
    clock.sleeps.clear();
    // The stall leaves 60 - 200 = -140. The next calls come with no time passing, so each pays
    // back one period: -80, then -20.
    clock.now += 200; // one slow cycle
    EXPECT_TRUE(clock.pacer.Delay(60));
    EXPECT_EQ(clock.pacer.budgetMs(), -140);
    EXPECT_TRUE(clock.pacer.Delay(60));
    EXPECT_EQ(clock.pacer.budgetMs(), -80);
    // At -20 the pacer is less than one period behind, so the result turns false, yet there is
    // still nothing to sleep.
    EXPECT_FALSE(clock.pacer.Delay(60));
    EXPECT_EQ(clock.pacer.budgetMs(), -20);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(Pacer, ClockWrapAt32BitsKeepsThePeriod)
{
    FakeClock clock;
    // This is 15 ms below the largest int: the work takes the clock to 0x7FFFFFFA, and the 50 ms
    // sleep inside Delay carries it across the limit.
    clock.now = 0x7FFFFFF0;
    clock.pacer.Delay(60);
    clock.now = static_cast<int>(static_cast<std::uint32_t>(clock.now) + 10u); // wraps negative
    EXPECT_FALSE(clock.pacer.Delay(60));
    EXPECT_EQ(clock.pacer.budgetMs(), 50);
}

std::vector<std::int16_t> sine(int samples, double hz, double amplitude, int offset = 0)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(amplitude * std::sin(2.0 * M_PI * hz * (i + offset) / 16000.0));
    return out;
}

TEST(Opus, SineSurvivesEncodeAndDecode)
{
    COpusEncoder encoder;
    ASSERT_TRUE(encoder.init());
    CAudioBuffer ring(6);
    const int frames = 25;
    // One long tone is cut into frames, so the phase runs on across frame borders instead of
    // jumping at each one.
    const auto input = sine(frames * AudioFormat::kFrameSamples, 440.0, 8000.0);
    std::vector<std::int16_t> output;
    unsigned char scratch[COpusEncoder::kMaxPacketBytes];
    for (int f = 0; f < frames; ++f) {
        // Opus carries state from packet to packet, so the frames have to pass through the same
        // encoder and the same ring, in order.
        const int n = encoder.encode(input.data() + f * AudioFormat::kFrameSamples, scratch);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, COpusEncoder::kMaxPacketBytes);
        std::int16_t pcm[AudioFormat::kFrameSamples];
        const int decoded = ring.Decode(scratch, n, pcm);
        ASSERT_EQ(decoded, AudioFormat::kFrameSamples);
        output.insert(output.end(), pcm, pcm + decoded);
    }
    // Compare the last second against the input at the codec's delay that
    // matches best; the tone must come through with a clear signal-to-noise ratio.
    double bestSnrDb = -100.0;
    // Skipping 4800 samples leaves out the codec's start and also keeps i - delay from going
    // negative, since the delay stays below 400.
    const int start = 5 * AudioFormat::kFrameSamples;
    for (int delay = 0; delay < 400; ++delay) {
        double signal = 0.0, noise = 0.0;
        for (std::size_t i = start; i < output.size(); ++i) {
            const double want = input[i - delay];
            const double diff = output[i] - want;
            signal += want * want;
            noise += diff * diff;
        }
        // The floor of 1.0 avoids a division by zero on a perfect match.
        bestSnrDb = std::max(bestSnrDb, 10.0 * std::log10(signal / std::max(noise, 1.0)));
    }
    EXPECT_GT(bestSnrDb, 15.0);
}

TEST(Opus, GarbagePacketDecodesToAnError)
{
    CAudioBuffer ring(6);
    const unsigned char garbage[3] = {0xFF, 0xFF, 0xFF};
    std::int16_t pcm[AudioFormat::kFrameSamples];
    EXPECT_LT(ring.Decode(garbage, 3, pcm), 0);
    // Opus itself takes a null packet as a lost one and conceals the gap; Decode is expected to
    // report an error instead.
    EXPECT_LT(ring.Decode(nullptr, 0, pcm), 0);
}

TEST(Opus, MessageCarriesTheAudioHeadAndThePacket)
{
    const unsigned char packet[3] = {1, 2, 3};
    const std::vector<char> message = COpusEncoder::buildMessage(packet, 3, -1);
    // 4 bytes of marker, 4 of total length, 1 of type, 12 of audio head and 3 of packet make 24,
    // so the length field counts the whole message.
    ASSERT_EQ(message.size(), 24u);
    std::int32_t marker, total;
    std::memcpy(&marker, message.data(), 4);
    std::memcpy(&total, message.data() + 4, 4);
    EXPECT_EQ(marker, Wire::kMarker);
    EXPECT_EQ(total, 24);
    EXPECT_EQ(static_cast<std::uint8_t>(message[8]), 13);
    const unsigned char expectedHead[12] = {0x03, 0x04, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message.data() + 9, expectedHead, 12), 0);
    EXPECT_EQ(std::memcmp(message.data() + 21, packet, 3), 0);
}

} // namespace
