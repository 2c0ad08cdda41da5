// What writing one conference frame reports when the device takes all of it,
// part of it or none, with and without a conversion to the device's format.
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audiooutput.h"
#include "pcmconverter.h"

#include <QIODevice>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A device that takes at most a set share of each write (or refuses it).
class ShortDevice : public QIODevice
{
public:
    explicit ShortDevice(double share) : share_(share) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64 len) override
    {
        return share_ < 0 ? -1 : static_cast<qint64>(len * share_);
    }

private:
    double share_;
};

class ShortPlayback : public AudioPlaybackStream
{
public:
    explicit ShortPlayback(double share) : device_(share) {}
    QIODevice *start() override { return &device_; }
    void stop() override {}
    int bufferSize() const override { return 7680; }
    int bytesFree() const override { return 7680; }

private:
    ShortDevice device_;
};

// Silent devices whose output plays the conference format or 48 kHz stereo.
class ShortDevices : public SilentAudioDevices
{
public:
    ShortDevices(bool converting, double share) : converting_(converting), share_(share) {}
    QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const override
    {
        if (usable)
            *usable = true;
        if (!converting_)
            return wanted;
        QAudioFormat format = wanted;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        return format;
    }
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &, int) override
    {
        return std::make_unique<ShortPlayback>(share_);
    }

private:
    bool converting_;
    double share_;
};

struct WriteCase {
    const char *name;
    bool converting;
    double share;
    enum { Whole, Part, Refused } expected;
};

class FrameWrite : public ::testing::TestWithParam<WriteCase> {};

} // namespace

TEST_P(FrameWrite, ReportsWhatTheDeviceTook)
{
    const WriteCase &c = GetParam();
    ShortDevices devices(c.converting, c.share);
    audiooutput output(devices);
    output.initializeSpeech(7680);
    ASSERT_EQ(output.isConverting(), c.converting);
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 100);
    const qint64 written = output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
    switch (c.expected) {
    case WriteCase::Whole:
        EXPECT_EQ(written, AudioFormat::kFrameBytes);
        break;
    case WriteCase::Part:
        EXPECT_GE(written, 0);
        EXPECT_LT(written, AudioFormat::kFrameBytes);
        break;
    case WriteCase::Refused:
        EXPECT_LT(written, 0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FrameWrite,
    ::testing::Values(WriteCase{"Direct", false, 1.0, WriteCase::Whole},
                      WriteCase{"DirectHalf", false, 0.5, WriteCase::Part},
                      WriteCase{"Converted", true, 1.0, WriteCase::Whole},
                      WriteCase{"ConvertedHalf", true, 0.5, WriteCase::Part},
                      WriteCase{"ConvertedNothing", true, 0.0, WriteCase::Part},
                      WriteCase{"ConvertedRefused", true, -1.0, WriteCase::Refused}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });
