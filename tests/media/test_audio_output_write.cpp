// What writing conference frames reports, and what reaches the device, when
// the device takes all it is handed, part of each write or refuses, with and
// without a conversion to the device's format; how much may wait unplayed
// in front of a device that plays slower than it is written. The device is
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

// A device that takes a set share of each write (or refuses it), and notes
// writes from any thread but the one that opened it.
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
        const qint64 taken = std::max<qint64>(1, static_cast<qint64>(len * share_));
        log_->bytesTaken += taken;
        return taken;
    }

private:
    double share_;
    std::shared_ptr<DeviceLog> log_;
    std::thread::id openingThread_ = std::this_thread::get_id();
};

class ShortPlayback : public AudioPlaybackStream
{
public:
    ShortPlayback(double share, std::shared_ptr<DeviceLog> log) : device_(share, std::move(log)) {}
    QIODevice *start() override { return &device_; }
    void stop() override {}
    int bufferSize() const override { return 7680; }
    int bytesFree() const override { return 7680; }

private:
    ShortDevice device_;
};

// The format a converting device asks for.
QAudioFormat deviceFormatOf(const QAudioFormat &wanted, bool converting)
{
    QAudioFormat format = wanted;
    if (converting) {
        format.setSampleRate(48000);
        format.setChannelCount(2);
    }
    return format;
}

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
        return deviceFormatOf(wanted, converting_);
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
    enum { AllPlayed, Refused } expected;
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
                      WriteCase{"Converted", true, 1.0, WriteCase::AllPlayed},
                      WriteCase{"ConvertedHalf", true, 0.5, WriteCase::AllPlayed},
                      WriteCase{"ConvertedRefused", true, -1.0, WriteCase::Refused}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

namespace {

// A device that keeps what it is given up to its buffer and plays only when
// the test says so.
class HeldSound
{
public:
    explicit HeldSound(int bufferBytes) : bufferBytes_(bufferBytes) {}
    int bufferBytes() const { return bufferBytes_; }
    int held() const { return held_; }
    qint64 take(qint64 len)
    {
        const qint64 taken = std::min<qint64>(len, bufferBytes_ - held_);
        held_ += static_cast<int>(taken);
        return taken;
    }
    // Plays all it holds; the bytes played.
    int playAll() { return held_.exchange(0); }

private:
    const int bufferBytes_;
    std::atomic<int> held_{0};
};

class HoldingDevices : public SilentAudioDevices
{
public:
    // grantedBytes: the buffer the device keeps whatever it is asked for (0: as asked).
    explicit HoldingDevices(bool converting, int grantedBytes = 0)
        : converting_(converting), grantedBytes_(grantedBytes)
    {
    }
    QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const override
    {
        if (usable)
            *usable = true;
        return deviceFormatOf(wanted, converting_);
    }
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &, int bufferBytes) override
    {
        sound = std::make_shared<HeldSound>(grantedBytes_ > 0 ? grantedBytes_ : bufferBytes);
        return std::make_unique<Playback>(sound);
    }
    std::shared_ptr<HeldSound> sound;

private:
    class Device : public QIODevice
    {
    public:
        explicit Device(std::shared_ptr<HeldSound> sound) : sound_(std::move(sound)) { open(QIODevice::WriteOnly); }

    protected:
        qint64 readData(char *, qint64) override { return 0; }
        qint64 writeData(const char *, qint64 len) override { return sound_->take(len); }

    private:
        std::shared_ptr<HeldSound> sound_;
    };
    class Playback : public AudioPlaybackStream
    {
    public:
        explicit Playback(std::shared_ptr<HeldSound> sound) : sound_(sound), device_(std::move(sound)) {}
        QIODevice *start() override { return &device_; }
        void stop() override {}
        int bufferSize() const override { return sound_->bufferBytes(); }
        int bytesFree() const override { return sound_->bufferBytes() - sound_->held(); }

    private:
        std::shared_ptr<HeldSound> sound_;
        Device device_;
    };

    bool converting_;
    int grantedBytes_;
};

struct LatencyCase {
    const char *name;
    int aecModel;
    bool converting;
    double bufferMs; // the speech output's buffer with that canceller
};

class PlaybackLatency : public ::testing::TestWithParam<LatencyCase> {};

} // namespace

// The mixing thread writes faster than the device plays (it catches up
// after a stall, or the device's clock is slow): what waits for the device
// and what the device holds together never play later than the buffer's
// length, and the output does fill to that length.
TEST_P(PlaybackLatency, WrittenButUnplayedSoundStaysWithinTheBuffer)
{
    const LatencyCase &c = GetParam();
    HoldingDevices devices(c.converting);
    audiooutput output(devices);
    output.setEchoCancellerModel(c.aecModel);
    output.initializeAudio();
    ASSERT_TRUE(output.isOpen());
    const QAudioFormat conference = PcmConverter::conferenceFormat();
    const QAudioFormat device = output.deviceFormat();
    auto msOf = [](const QAudioFormat &format, qint64 bytes) { return format.durationForBytes(bytes) / 1000.0; };
    const double frameMs = msOf(conference, AudioFormat::kFrameBytes);
    // Converted frames may differ from the exact share by the resampler's
    // odd sample.
    const double slackMs = c.converting ? 0.5 : 0.0;

    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 100);
    double writtenMs = 0.0;
    double playedMs = 0.0;
    double mostMs = 0.0;
    const int limitBytes = device.bytesForDuration(static_cast<qint64>(c.bufferMs * 1000));
    // One frame written; true once the output takes less than a whole one.
    const auto writeUntilShort = [&] {
        const qint64 taken = output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
        EXPECT_GE(taken, 0);
        writtenMs += msOf(conference, std::max<qint64>(0, taken));
        mostMs = std::max(mostMs, writtenMs - playedMs);
        EXPECT_LE(output.bufferedBytes(), limitBytes + 16);
        return taken < AudioFormat::kFrameBytes;
    };
    for (int round = 0; round < 6; ++round) {
        // Written until the output takes no whole frame (at once, or once
        // the audio thread has seen the device play).
        const double before = writtenMs;
        ASSERT_TRUE(waitFor([&] { return writeUntilShort() && writtenMs > before; })) << "round " << round;
        EXPECT_LE(writtenMs - playedMs, c.bufferMs + slackMs) << "round " << round;
        // The device plays what the audio thread has handed it so far.
        ASSERT_TRUE(waitFor([&] { return devices.sound->held() > 0; }));
        playedMs += msOf(device, devices.sound->playAll());
    }
    EXPECT_LE(mostMs, c.bufferMs + slackMs);
    EXPECT_GE(mostMs, c.bufferMs - frameMs);
}

// A sound server that keeps a larger buffer than asked for starts playing
// only once it is full: the output fills it.
TEST(PlaybackLatencyLimit, ADeviceWithALargerBufferIsFilledToIt)
{
    constexpr int kGrantedBytes = 7680 + 2 * AudioFormat::kFrameBytes;
    HoldingDevices devices(false, kGrantedBytes);
    audiooutput output(devices);
    output.setEchoCancellerModel(0);
    output.initializeAudio();
    ASSERT_TRUE(output.isOpen());
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 100);
    for (int i = 0; i < kGrantedBytes / AudioFormat::kFrameBytes; ++i)
        EXPECT_EQ(output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes),
                  AudioFormat::kFrameBytes);
    EXPECT_TRUE(waitFor([&] { return devices.sound->held() == kGrantedBytes; }));
    EXPECT_EQ(output.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cancellers, PlaybackLatency,
    ::testing::Values(LatencyCase{"FullCanceller", 0, false, 240.0}, LatencyCase{"MobileCanceller", 1, false, 480.0},
                      LatencyCase{"FullCancellerConverted", 0, true, 240.0},
                      LatencyCase{"MobileCancellerConverted", 1, true, 480.0}),
    [](const ::testing::TestParamInfo<LatencyCase> &info) { return std::string(info.param.name); });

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
