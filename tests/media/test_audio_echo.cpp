// Echo cancellation and noise suppression measured on synthetic signals: a
// loudspeaker signal comes back into the microphone delayed and coloured,
// and the processed microphone must hold clearly less of it.
#include "CAEC.h"
#include "CAECM.h"
#include "audiobuffer.h"
#include "webrtclegacy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kSeconds = 12;
constexpr int kSamples = kSeconds * AudioFormat::kSampleRateHz;
constexpr int kEchoDelaySamples = 40 * 16; // 40 ms between loudspeaker and microphone

// Speech-like far end: low-passed noise with a syllable-rate envelope.
std::vector<std::int16_t> farEndSignal()
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::int16_t> out(kSamples);
    double low = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        low = 0.8 * low + 0.2 * noise(random);
        const double envelope = 0.55 + 0.45 * std::sin(2.0 * M_PI * 3.0 * i / 16000.0);
        out[i] = static_cast<std::int16_t>(std::clamp(9000.0 * envelope * low, -32768.0, 32767.0));
    }
    return out;
}

// The room: a delayed, attenuated copy with two reflections.
std::vector<std::int16_t> echoOf(const std::vector<std::int16_t> &far)
{
    std::vector<std::int16_t> out(far.size(), 0);
    for (std::size_t i = 0; i < far.size(); ++i) {
        double v = 0.0;
        if (i >= kEchoDelaySamples)
            v += 0.5 * far[i - kEchoDelaySamples];
        if (i >= kEchoDelaySamples + 37)
            v += 0.2 * far[i - kEchoDelaySamples - 37];
        if (i >= kEchoDelaySamples + 101)
            v += -0.1 * far[i - kEchoDelaySamples - 101];
        out[i] = static_cast<std::int16_t>(v);
    }
    return out;
}

// A voiced talker: harmonics of a gliding 150 Hz pitch in syllables (a
// steady tone would rightly count as noise).
std::vector<std::int16_t> voicedTalker()
{
    std::vector<std::int16_t> out(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(i) / 16000.0;
        const bool inSyllable = std::fmod(t, 0.5) < 0.3;
        const double pitch = 150.0 * (1.0 + 0.1 * std::sin(2.0 * M_PI * 2.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2.0 * M_PI * pitch * h * t) / h;
        out[i] = static_cast<std::int16_t>(inSyllable ? 4000.0 * v : 0.0);
    }
    return out;
}

double energy(const std::vector<std::int16_t> &v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return sum;
}

// Runs a canceller over the whole signal and returns the echo reduction in
// dB over the last four seconds (after it has converged).
using Canceller = std::function<void(const std::int16_t *far, const std::int16_t *near, std::int16_t *out)>;

double echoReductionDb(int frameSamples, const Canceller &run)
{
    const auto far = farEndSignal();
    const auto near = echoOf(far);
    std::vector<std::int16_t> out(near.size(), 0);
    for (int i = 0; i + frameSamples <= kSamples; i += frameSamples)
        run(far.data() + i, near.data() + i, out.data() + i);
    const int from = (kSeconds - 4) * AudioFormat::kSampleRateHz;
    return 10.0 * std::log10(energy(near, from, kSamples) / std::max(energy(out, from, kSamples), 1.0));
}

TEST(EchoCancellation, FullCancellerReducesTheEcho)
{
    CAEC aec;
    ASSERT_TRUE(aec.isValid());
    const double db = echoReductionDb(AudioFormat::kBlockSamples,
                                      [&aec](const std::int16_t *far, const std::int16_t *near, std::int16_t *out) {
                                          aec.Echo_playback(far);
                                          aec.Echo_capture(near, out);
                                      });
    std::printf("full canceller echo reduction: %.1f dB\n", db);
    RecordProperty("echo_reduction_db", std::to_string(db));
    EXPECT_GT(db, 10.0);
}

TEST(EchoCancellation, MobileCancellerReducesTheEcho)
{
    CAECM aecm;
    ASSERT_TRUE(aecm.isValid());
    const double db = echoReductionDb(AudioFormat::kFrameSamples,
                                      [&aecm](const std::int16_t *far, const std::int16_t *near, std::int16_t *out) {
                                          aecm.Echo_playback_M(far);
                                          aecm.Echo_capture_M(near, out, 40);
                                      });
    std::printf("mobile canceller echo reduction: %.1f dB\n", db);
    RecordProperty("echo_reduction_db", std::to_string(db));
    EXPECT_GT(db, 6.0);
}

TEST(EchoCancellation, NearSpeechWithoutEchoIsKept)
{
    // A canceller that simply mutes the microphone would pass the tests
    // above; with a silent loudspeaker the talker's voice must come through.
    CAEC aec;
    const auto voice = voicedTalker();
    std::vector<std::int16_t> silence(AudioFormat::kBlockSamples, 0);
    std::vector<std::int16_t> out(voice.size(), 0);
    for (int i = 0; i + AudioFormat::kBlockSamples <= kSamples; i += AudioFormat::kBlockSamples) {
        aec.Echo_playback(silence.data());
        aec.Echo_capture(voice.data() + i, out.data() + i);
    }
    const int from = (kSeconds - 4) * AudioFormat::kSampleRateHz;
    const double lossDb = 10.0 * std::log10(energy(voice, from, kSamples) / std::max(energy(out, from, kSamples), 1.0));
    std::printf("near speech loss with a silent loudspeaker: %.1f dB\n", lossDb);
    EXPECT_LT(lossDb, 6.0);
}

TEST(NoiseSuppression, StationaryNoiseIsLowered)
{
    NoiseSuppressor ns(2);
    ASSERT_TRUE(ns.isValid());
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1500.0);
    std::vector<std::int16_t> in(kSamples), out(kSamples);
    for (auto &s : in)
        s = static_cast<std::int16_t>(std::clamp(noise(random), -32768.0, 32767.0));
    for (int i = 0; i + AudioFormat::kBlockSamples <= kSamples; i += AudioFormat::kBlockSamples)
        ns.process(in.data() + i, out.data() + i);
    const int from = 4 * AudioFormat::kSampleRateHz;
    const double db = 10.0 * std::log10(energy(in, from, kSamples) / std::max(energy(out, from, kSamples), 1.0));
    std::printf("noise suppression: %.1f dB\n", db);
    EXPECT_GT(db, 6.0);
}

TEST(NoiseSuppression, FullScaleOutputIsClampedNotWrapped)
{
    EXPECT_EQ(clampToSample(40000.0f), 32767);
    EXPECT_EQ(clampToSample(-40000.0f), -32768);
    EXPECT_EQ(clampToSample(32767.4f), 32767);
    EXPECT_EQ(clampToSample(-1.5f), -1);
}

} // namespace
