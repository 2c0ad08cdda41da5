// Real capture and playback devices (a PulseAudio null sink on a machine
// without a sound card).
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "fakeaudiosession.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <cmath>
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

class SpeechOutputBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(SpeechOutputBuffer, FollowsTheEchoCanceller)
{
    if (!haveOutputDevice())
        GTEST_SKIP() << "no audio output device";
    SystemAudioDevices devices;
    audiooutput output(devices);
    output.setEchoCancellerModel(GetParam().aecModel);
    output.initializeAudio();
    ASSERT_TRUE(output.isOpen());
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
    SystemAudioDevices devices;
    FakeAudioSession session;
    auidoinput input(devices, session);
    ASSERT_EQ(input.initializeAudio(), 1) << input.errorText().toStdString();
    EXPECT_TRUE(waitFor([&session] { return session.sent().size() >= 3; }));
}

} // namespace
