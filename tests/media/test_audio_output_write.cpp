// What writing conference frames reports, and what reaches the device, when
// the device takes all it is handed, part of each write, nothing or refuses,
// with and without a conversion to the device's format. The device is
// written only by the devices' audio thread, never by the writer; calls to
// that thread come from any thread and run there one at a time.
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audiooutput.h"
#include "audiothread.h"
#include "pcmconverter.h"
#include "waitfor.h"

#include <QIODevice>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct DeviceLog {
    std::atomic<qint64> bytesTaken{0};
    std::atomic<int> writesOffOpeningThread{0};
};

// A device that takes a set share of each write (none when full, or
// refuses it), and notes writes from any thread but the one that opened it.
class ShortDevice : public QIODevice
{
public:
    ShortDevice(double share, std::shared_ptr<DeviceLog> log) : share_(share), log_(std::move(log))
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (std::this_thread::get_id() != openingThread_)
            ++log_->writesOffOpeningThread;
        if (share_ < 0)
            return -1;
        // At least one byte of a partly taken write, so that it ends.
        const qint64 taken = share_ == 0 ? 0 : std::max<qint64>(1, static_cast<qint64>(len * share_));
        log_->bytesTaken += taken;
        return taken;
    }

private:
    double share_;
    std::shared_ptr<DeviceLog> log_;
    std::thread::id openingThread_ = std::this_thread::get_id();
};

// A device that takes nothing says it has no room.
class ShortPlayback : public AudioPlaybackStream
{
public:
    ShortPlayback(double share, std::shared_ptr<DeviceLog> log) : share_(share), device_(share, std::move(log)) {}
    QIODevice *start() override { return &device_; }
    void stop() override {}
    int bufferSize() const override { return 7680; }
    int bytesFree() const override { return share_ == 0 ? 0 : 7680; }

private:
    double share_;
    ShortDevice device_;
};

// Silent devices whose output plays the conference format or 48 kHz stereo.
class ShortDevices : public SilentAudioDevices
{
public:
    ShortDevices(bool converting, double share, std::shared_ptr<DeviceLog> log)
        : converting_(converting), share_(share), log_(std::move(log))
    {
    }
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
        return std::make_unique<ShortPlayback>(share_, log_);
    }

private:
    bool converting_;
    double share_;
    std::shared_ptr<DeviceLog> log_;
};

struct WriteCase {
    const char *name;
    bool converting;
    double share;
    enum { AllPlayed, QueueFills, Refused } expected;
};

class FrameWrite : public ::testing::TestWithParam<WriteCase> {};

} // namespace

TEST_P(FrameWrite, ReportsWhatWasTakenAndPlaysItOnTheAudioThread)
{
    const WriteCase &c = GetParam();
    auto log = std::make_shared<DeviceLog>();
    ShortDevices devices(c.converting, c.share, log);
    {
        audiooutput output(devices);
        output.initializeSpeech(7680);
        ASSERT_EQ(output.isConverting(), c.converting);
        ASSERT_TRUE(output.isOpen());
        // A converted frame is three times the samples in two channels, give
        // or take the resampler's odd sample.
        const qint64 deviceFrameBytes = c.converting ? AudioFormat::kFrameBytes * 6 : AudioFormat::kFrameBytes;
        const qint64 slack = c.converting ? 16 : 0;
        std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 100);
        auto write = [&] {
            return output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
        };
        switch (c.expected) {
        case WriteCase::AllPlayed:
            // Two frames: each is taken whole and all of it reaches the device.
            EXPECT_EQ(write(), AudioFormat::kFrameBytes);
            EXPECT_EQ(write(), AudioFormat::kFrameBytes);
            EXPECT_TRUE(waitFor([&] { return log->bytesTaken >= 2 * deviceFrameBytes - slack; }));
            EXPECT_LE(log->bytesTaken, 2 * deviceFrameBytes + slack);
            break;
        case WriteCase::QueueFills: {
            // A full device: the output keeps one buffer's length (240 ms:
            // four frames, the last perhaps a few bytes short when
            // converted); the frames after it are reported short.
            int whole = 0;
            for (int i = 0; i < 6; ++i) {
                const qint64 written = write();
                EXPECT_GE(written, 0);
                whole += written == AudioFormat::kFrameBytes ? 1 : 0;
            }
            EXPECT_NEAR(whole, 4, c.converting ? 1 : 0);
            EXPECT_EQ(log->bytesTaken, 0);
            break;
        }
        case WriteCase::Refused:
            // The device's refusal is reported on a later write.
            write();
            EXPECT_TRUE(waitFor([&] { return write() < 0; }));
            break;
        }
    }
    EXPECT_EQ(log->writesOffOpeningThread, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FrameWrite,
    ::testing::Values(WriteCase{"Direct", false, 1.0, WriteCase::AllPlayed},
                      WriteCase{"DirectHalf", false, 0.5, WriteCase::AllPlayed},
                      WriteCase{"DirectNothing", false, 0.0, WriteCase::QueueFills},
                      WriteCase{"Converted", true, 1.0, WriteCase::AllPlayed},
                      WriteCase{"ConvertedHalf", true, 0.5, WriteCase::AllPlayed},
                      WriteCase{"ConvertedNothing", true, 0.0, WriteCase::QueueFills},
                      WriteCase{"ConvertedRefused", true, -1.0, WriteCase::Refused}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

TEST(AudioThread, OutputsAreMadeOffTheCallersThread)
{
    auto log = std::make_shared<DeviceLog>();
    class Recording : public ShortDevices
    {
    public:
        using ShortDevices::ShortDevices;
        std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bytes) override
        {
            openedOn = std::this_thread::get_id();
            return ShortDevices::openOutput(format, bytes);
        }
        std::thread::id openedOn;
    } recording(false, 1.0, log);
    audiooutput output(recording);
    output.initializeSpeech(7680);
    ASSERT_TRUE(output.isOpen());
    EXPECT_NE(recording.openedOn, std::this_thread::get_id());
    EXPECT_NE(recording.openedOn, std::thread::id());
    EXPECT_TRUE(recording.audioThread().isRunning());
}

TEST(AudioThread, CallsFromAnyThreadRunThereOneAtATimeAndItStartsAgainAfterStop)
{
    AudioThread audio;
    std::thread::id there;
    std::thread::id nested;
    audio.call([&] {
        there = std::this_thread::get_id();
        // A call made on the audio thread runs at once.
        audio.call([&] { nested = std::this_thread::get_id(); });
    });
    EXPECT_NE(there, std::this_thread::get_id());
    EXPECT_EQ(nested, there);

    // Touched only on the audio thread: no lock of its own.
    int calls = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            for (int j = 0; j < 50; ++j)
                audio.call([&] { ++calls; });
        });
    for (std::thread &caller : callers)
        caller.join();
    audio.call([&] { EXPECT_EQ(calls, 200); });

    audio.stop();
    EXPECT_FALSE(audio.isRunning());
    bool ran = false;
    audio.call([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(audio.isRunning());
}
