// Real capture and playback devices (a PulseAudio null sink on a machine
// without a sound card).
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "fakeaudiosession.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

bool haveOutputDevice()
{
    return SystemAudioDevices().hasOutput();
}

bool haveInputDevice()
{
    return SystemAudioDevices().hasInput();
}

struct BufferCase {
    const char *name;
    int aecModel;
    int bufferBytes;
};

// The speech output on the default device, for the case's echo canceller.
class SpeechOutputBuffer : public ::testing::TestWithParam<BufferCase>
{
protected:
    void SetUp() override
    {
        if (!haveOutputDevice())
            GTEST_SKIP() << "no audio output device";
        output_ = std::make_unique<audiooutput>(devices_);
        output_->setEchoCancellerModel(GetParam().aecModel);
        output_->initializeAudio();
        ASSERT_TRUE(output_->isOpen());
    }
    SystemAudioDevices devices_;
    std::unique_ptr<audiooutput> output_;
};

TEST_P(SpeechOutputBuffer, FollowsTheEchoCanceller)
{
    audiooutput &output = *output_;
    EXPECT_EQ(output.bufferSizeBytes(), GetParam().bufferBytes);
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 0);
    EXPECT_EQ(output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes),
              AudioFormat::kFrameBytes);
}

// Speech written faster than the device plays never waits longer than the
// buffer's length (the device's own buffer and the queue in front of it
// together), as the device itself reports what it holds.
TEST_P(SpeechOutputBuffer, WrittenButUnplayedSpeechStaysWithinTheBuffer)
{
    audiooutput &output = *output_;
    ASSERT_FALSE(output.isConverting());
    const int limit = GetParam().bufferBytes;
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 200);
    qint64 written = 0;
    int most = 0;
    int shortWrites = 0;
    // Until the device has played the buffer's length twice over.
    while (written < 3 * limit) {
        const qint64 taken = output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
        ASSERT_GE(taken, 0);
        written += taken;
        most = std::max(most, output.bufferedBytes());
        if (taken < AudioFormat::kFrameBytes) {
            ++shortWrites;
            // Full: on once the device has played a frame's room.
            ASSERT_TRUE(waitFor([&] { return output.bufferedBytes() <= limit - AudioFormat::kFrameBytes; }))
                << "the device plays nothing";
        }
    }
    EXPECT_LE(most, limit);
    EXPECT_GT(shortWrites, 0);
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
    SystemAudioDevices devices;
    FakeAudioSession session;
    auidoinput input(devices, session);
    ASSERT_EQ(input.initializeAudio(), 1) << input.errorText().toStdString();
    EXPECT_TRUE(waitFor([&session] { return session.sent().size() >= 3; }));
}

} // namespace
