// Real capture and playback devices (a PulseAudio null sink on a machine
// without a sound card), and the mixing thread's life.
#include "CAEC.h"
#include "CAECM.h"
#include "audiobuffer.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "fakeaudiosession.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QAudioDeviceInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

bool haveOutputDevice()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

bool haveInputDevice()
{
    return !QAudioDeviceInfo::defaultInputDevice().isNull();
}

struct BufferCase {
    const char *name;
    int aecModel;
    int bufferBytes;
};

class SpeechOutputBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(SpeechOutputBuffer, FollowsTheEchoCanceller)
{
    if (!haveOutputDevice())
        GTEST_SKIP() << "no audio output device";
    zembrica->echoCancellers.aecModel = GetParam().aecModel;
    audiooutput output;
    output.initializeAudio();
    ASSERT_NE(output.device.load(), nullptr);
    EXPECT_EQ(output.bufferSizeBytes(), GetParam().bufferBytes);
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 0);
    EXPECT_EQ(output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes),
              AudioFormat::kFrameBytes);
}

INSTANTIATE_TEST_SUITE_P(Devices, SpeechOutputBuffer,
                         ::testing::Values(BufferCase{"FullCanceller", 0, 7680}, BufferCase{"MobileCanceller", 1, 15360}),
                         [](const ::testing::TestParamInfo<BufferCase> &info) { return std::string(info.param.name); });

TEST(PeakLevel, IgnoresNegativeSamples)
{
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 0);
    EXPECT_EQ(audiooutput::GetMaxWaveOut(frame.data()), 0);
    std::fill(frame.begin(), frame.end(), -3000);
    EXPECT_EQ(audiooutput::GetMaxWaveOut(frame.data()), 0);
    frame[500] = 1234;
    EXPECT_EQ(audiooutput::GetMaxWaveOut(frame.data()), 1234);
    EXPECT_EQ(AudioInfo::GetMaxWaveIn(frame.data()), 1234);
}

TEST(Microphone, CapturesWholeFramesFromTheDevice)
{
    if (!haveInputDevice())
        GTEST_SKIP() << "no audio input device";
    FakeAudioSession session;
    auidoinput input(session);
    ASSERT_EQ(input.initializeAudio(), 1) << input.errorText().toStdString();
    EXPECT_TRUE(waitFor([&session] { return session.sent().size() >= 3; }));
}

TEST(MixingThread, EndsWithinAPeriodAndThenTheCancellersAreReleased)
{
    zembrica->echoCancellers.aecModel = 0;
    zembrica->echoCancellers.isAEC = 1;
    zembrica->echoCancellers.make();
    zembrica->InitPlayer();
    const auto start = zembrica->audioPeriods.load();
    ASSERT_TRUE(waitFor([&] { return zembrica->audioPeriods >= start + 3; }));
    zembrica->CloseSocket();
    EXPECT_FALSE(zembrica->echoCancellers.hasCanceller());
    const auto after = zembrica->audioPeriods.load();
    EXPECT_FALSE(waitFor([&] { return zembrica->audioPeriods > after; }, std::chrono::milliseconds(200)));
}

TEST(MixingThread, CancellersReplacedWhileItRunsWithoutWaitingForIt)
{
    // The meeting window clears the cancellers before it makes its own; the
    // mixing thread may already run and must neither block that nor use a
    // freed canceller.
    zembrica->echoCancellers.aecModel = 0;
    zembrica->echoCancellers.isAEC = 1;
    zembrica->echoCancellers.make();
    zembrica->InitPlayer();
    const auto start = zembrica->audioPeriods.load();
    ASSERT_TRUE(waitFor([&] { return zembrica->audioPeriods >= start + 2; }));
    for (int i = 0; i < 5; ++i) {
        zembrica->releaseEchoCancellers();
        EXPECT_FALSE(zembrica->echoCancellers.hasCanceller());
        zembrica->echoCancellers.make();
    }
    const auto later = zembrica->audioPeriods.load();
    EXPECT_TRUE(waitFor([&] { return zembrica->audioPeriods >= later + 2; }));
    zembrica->CloseSocket();
    EXPECT_FALSE(zembrica->echoCancellers.hasCanceller());
}

TEST(MixingThread, RemoteSpeechReachesTheLoudspeaker)
{
    // A tone queued in a remote speaker's ring is played by the mixing
    // thread to the null sink and heard again on the sink's monitor.
    if (!haveOutputDevice() || !haveInputDevice())
        GTEST_SKIP() << "no audio devices";
    zembrica->echoCancellers.aecModel = 0;
    zembrica->echoCancellers.isAEC = 0;
    zembrica->sendAudio = 1;
    zembrica->ownUserId = 1;
    audiooutput speaker;
    speaker.initializeAudio();
    zembrica->audioOutput[0] = &speaker;
    FakeAudioSession listener;
    auidoinput monitor(listener);
    ASSERT_EQ(monitor.initializeAudio(), 1);
    int loudestHeard = 0;

    CAudioBuffer *ring = zembrica->speakerRings.ring(2);
    zembrica->InitPlayer();
    std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
    for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
        tone[i] = static_cast<std::int16_t>(10000 * std::sin(2.0 * M_PI * 440.0 * i / 16000.0));
    const bool heard = waitFor([&] {
        if (ring->queuedBytes() < 2 * AudioFormat::kFrameBytes)
            ring->Write(reinterpret_cast<const char *>(tone.data()), AudioFormat::kFrameBytes);
        for (const auto &frame : listener.sent())
            loudestHeard = std::max(loudestHeard, AudioInfo::GetMaxWaveIn(frame.data()));
        return loudestHeard > 3000;
    });
    EXPECT_TRUE(heard) << "loudest sample on the monitor: " << loudestHeard;
    EXPECT_GT(speaker.level, 9000);
    zembrica->CloseSocket();
    zembrica->audioOutput[0] = nullptr;
}

} // namespace
