// The microphone's frames (framing, processing order, format conversion) and
// its audio thread, with a stand-in session in place of the conference.
#include "audiobuffer.h"
#include "audiocapturethread.h"
#include "audioinput.h"
#include "fakeaudiosession.h"
#include "microphonechain.h"
#include "pcmconverter.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<std::int16_t> ramp(int count, int first = 0)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[i] = static_cast<std::int16_t>((first + i) % 30000);
    return v;
}

// The chain itself, called on the test's thread.
class MicrophoneFrames : public ::testing::Test
{
protected:
    void feed(const std::vector<std::int16_t> &samples, int chunkBytes)
    {
        const char *data = reinterpret_cast<const char *>(samples.data());
        const int total = static_cast<int>(samples.size() * 2);
        for (int offset = 0; offset < total; offset += chunkBytes)
            chain.write(data + offset, std::min(chunkBytes, total - offset));
    }
    FakeAudioSession session;
    std::atomic<int> level{0};
    std::atomic<bool> monitor{false};
    MicrophoneChain chain{session, PcmConverter::conferenceFormat(), level, monitor};
};

TEST_F(MicrophoneFrames, ThousandByteChunksCompleteAFrameEverySecondCall)
{
    feed(ramp(1500), 1000); // 3000 bytes
    auto sent = session.sent();
    ASSERT_EQ(sent.size(), 1u);
    // The frame continues exactly where the stream left it (80 bytes over).
    EXPECT_EQ(sent[0][0], 0);
    EXPECT_EQ(sent[0][959], 959);
    feed(ramp(420, 1500), 840);
    sent = session.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][0], 960);
    EXPECT_EQ(sent[1][959], 1919);
}

TEST_F(MicrophoneFrames, ChunkOfSeveralFramesIsProcessedFrameByFrame)
{
    const auto samples = ramp(3 * 960 + 100);
    feed(samples, static_cast<int>(samples.size() * 2));
    const auto sent = session.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2][0], 1920);
    EXPECT_EQ(sent[2][959], 2879);
}

TEST_F(MicrophoneFrames, OwnVoiceIsStoredOnlyOnceTheUserIdIsKnown)
{
    feed(ramp(960), 1920);
    EXPECT_EQ(session.sent().size(), 1u);
    EXPECT_EQ(session.rings.size(), 0u);
    session.ownId = 42;
    feed(ramp(960), 1920);
    CAudioBuffer *ring = session.rings.find(42);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->queuedBytes(), AudioFormat::kFrameBytes);
}

TEST_F(MicrophoneFrames, WithoutEchoCancellationTheProcessedFrameIsTheRawFrame)
{
    const auto samples = ramp(960);
    feed(samples, 1920);
    ASSERT_EQ(session.sent().size(), 1u);
    EXPECT_EQ(session.sent()[0], samples);
}

TEST_F(MicrophoneFrames, MeterAndMonitorGetTheRawFrameTheSenderTheProcessedOne)
{
    session.cancellers.isAEC = 1;
    session.cancellers.make();
    monitor = true;
    std::vector<std::int16_t> tone(960);
    for (int i = 0; i < 960; ++i)
        tone[i] = static_cast<std::int16_t>(12000 * std::sin(i * 0.05));
    feed(tone, 1920);
    EXPECT_EQ(level, AudioFormat::peakLevel(tone.data()));
    ASSERT_EQ(session.monitored().size(), 1u);
    EXPECT_EQ(session.monitored()[0], tone);
    ASSERT_EQ(session.sent().size(), 1u);
    EXPECT_NE(session.sent()[0], tone) << "the canceller and the suppressor work on the sent frame";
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

// ---------------------------------------------------------------------------
// The capture sink and its audio thread.

class MicrophoneThread : public ::testing::Test
{
protected:
    void SetUp() override { info.start(); }
    void TearDown() override { session.release(); }
    void speak(const std::vector<std::int16_t> &samples)
    {
        info.write(reinterpret_cast<const char *>(samples.data()), static_cast<qint64>(samples.size() * 2));
    }
    FakeAudioSession session;
    AudioInfo info{session, PcmConverter::conferenceFormat(), nullptr};
};

TEST_F(MicrophoneThread, FramesAreProcessedOffTheCapturingThread)
{
    speak(ramp(2 * 960));
    ASSERT_TRUE(info.waitUntilProcessed(5s));
    const auto threads = session.senderThreads();
    ASSERT_EQ(threads.size(), 2u);
    for (const std::thread::id &id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(session.sent()[1][0], 960);
}

TEST_F(MicrophoneThread, SwitchedOffProcessesNothingAndKeepsTheLevel)
{
    speak(ramp(960));
    ASSERT_TRUE(info.waitUntilProcessed(5s));
    const int level = info.level;
    EXPECT_EQ(level, 959);
    session.microphoneSwitch = false;
    speak(std::vector<std::int16_t>(960, 20000));
    ASSERT_TRUE(info.waitUntilProcessed(5s));
    EXPECT_EQ(session.sent().size(), 1u);
    EXPECT_EQ(info.level, level);
}

TEST_F(MicrophoneThread, StopFinishesTheFrameInHandAndDropsTheRest)
{
    // The thread alone, so that stop can be called from a second thread.
    std::atomic<int> level{0};
    std::atomic<bool> monitor{false};
    MicrophoneChain chain{session, PcmConverter::conferenceFormat(), level, monitor};
    AudioCaptureThread thread(chain, 1 << 20);
    thread.start();
    auto post = [&thread](const std::vector<std::int16_t> &samples) {
        thread.post(reinterpret_cast<const char *>(samples.data()), static_cast<int>(samples.size() * 2));
    };
    session.hold();
    post(ramp(960));
    ASSERT_TRUE(session.waitUntilInSend(5s));
    for (int i = 1; i <= 10; ++i)
        post(ramp(960, 960 * i));
    std::thread stopper([&thread] { thread.stop(); });
    ASSERT_TRUE(waitFor([&thread] { return !thread.isRunning(); }, 5s));
    session.release();
    stopper.join();
    // stop() returned once the thread had ended, with the frame in hand done.
    EXPECT_EQ(session.sent().size(), 1u);
    post(ramp(960));
    EXPECT_TRUE(thread.waitUntilIdle(1s));
    EXPECT_EQ(session.sent().size(), 1u);
}

TEST_F(MicrophoneThread, HeldUpThreadNeverHoldsUpTheCaptureAndTheNewestAudioSurvives)
{
    session.hold();
    speak(ramp(960));
    ASSERT_TRUE(session.waitUntilInSend(5s));
    // Three seconds of audio while the thread is stuck: every write returns
    // at once, and what waits is bounded.
    for (int i = 1; i <= 50; ++i)
        speak(ramp(960, 960 * i));
    session.release();
    ASSERT_TRUE(info.waitUntilProcessed(5s));
    const auto sent = session.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LT(sent.size(), 51u) << "stale audio is dropped";
    EXPECT_EQ(sent.back()[0], static_cast<std::int16_t>(960 * 50 % 30000)) << "the last frame spoken is sent";
}

// After a backlog was dropped the next frame holds new audio only: the half
// frame left from before the gap is not spliced onto it (a click).
TEST_F(MicrophoneThread, AfterDroppedAudioTheNextFrameHoldsOnlyNewSamples)
{
    session.hold();
    // A frame and a half in one chunk: the chain stops in the first frame's
    // send, with the second half-frame still to take in.
    speak(ramp(1440));
    ASSERT_TRUE(session.waitUntilInSend(5s));
    // More than the thread may keep waiting: the queue is dropped.
    for (int i = 2; i <= 60; ++i)
        speak(ramp(960, 960 * i));
    session.release();
    ASSERT_TRUE(info.waitUntilProcessed(5s));
    const auto sent = session.sent();
    ASSERT_GE(sent.size(), 2u);
    for (std::size_t frame = 1; frame < sent.size(); ++frame) {
        // Every chunk spoken is a run of rising samples: a frame made of one
        // run rises throughout.
        for (int i = 1; i < 960; ++i) {
            ASSERT_EQ(sent[frame][i], static_cast<std::int16_t>((sent[frame][0] + i) % 30000))
                << "frame " << frame << " sample " << i << " splices two runs";
        }
    }
}

} // namespace
