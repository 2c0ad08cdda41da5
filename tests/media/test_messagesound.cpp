// The message sound: whole 60 ms blocks behind the 44-byte header, paced on
// a thread of its own into an output of its own, the caller never waiting;
// the file's size checked first. Played on the real output device (the
// PulseAudio null sink of scripts/headless.sh) where there is one.
#include "audiodevices.h"
#include "countingaudiodevices.h"
#include "messagesound.h"
#include "waitfor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Builds sound files of a chosen length and plays them, mostly on silent or counting devices, to
// check how playback is cut into blocks, paced and stopped. play() returns at once with whether
// the sound was accepted; the tests then poll isPlaying() and blocksWritten() while the sound runs
// on. Since a block is 960 bytes, the block counts expected here follow from the file sizes. The
// tests that look at the results of a finished or interrupted sound call stop() or close() first.
QString writeSound(const QTemporaryDir &folder, int bytesAfterHeader)
{
    const QString path = folder.filePath(QStringLiteral("msg.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The header is nothing but zero bytes and the sounds are still played, so its length matters
    // here and its content doesn't.
    QByteArray content(MessageSound::kHeaderBytes, '\0');
    for (int i = 0; i < bytesAfterHeader; ++i)
        content.append(static_cast<char>(i * 7));
    file.write(content);
    return path;
}

TEST(MessageSound, TurnsEachSampleIntoTwo)
{
    std::vector<std::int16_t> in(480, 0);
    in[0] = 1;
    in[1] = 2;
    in[2] = 3;
    in[479] = -5;
    // Filled with 99 so that an output sample left unwritten would show. Input sample 479 lands at
    // 2 * 479 = 958 and at 959.
    std::vector<std::int16_t> out(960, 99);
    MessageSound::Turn8kTo16k(in.data(), out.data());
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 6), (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(out[958], -5);
    EXPECT_EQ(out[959], -5);
}

TEST(MessageSound, TenBlocksOnTheOutputDeviceInAboutSixHundredMilliseconds)
{
    SystemAudioDevices devices;
    if (!devices.hasOutput())
        GTEST_SKIP() << "no audio output device";
    QTemporaryDir folder;
    MessageSound sound(devices);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(sound.play(writeSound(folder, 9600)));
    EXPECT_LT(clock.elapsed(), 200) << "the caller waited for the sound";
    EXPECT_TRUE(sound.isPlaying());
    ASSERT_TRUE(waitFor([&sound] { return !sound.isPlaying(); }, 5s));
    EXPECT_EQ(sound.blocksWritten(), 10);
    // Ten blocks of 60 ms make 600 ms. The bound of 540 is nine of them, so the wait after the
    // last block isn't required.
    EXPECT_GE(clock.elapsed(), 540);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(MessageSound, BlocksReachTheDeviceThroughTheAudioThread)
{
    auto log = std::make_shared<CountingAudioDevices::Log>();
    CountingAudioDevices devices(log);
    QTemporaryDir folder;
    {
        // The inner scope destroys the sound before the log is read for the last time; the log
        // itself is shared and lives on.
        MessageSound sound(devices);
        ASSERT_TRUE(sound.play(writeSound(folder, 960 * 4)));
        ASSERT_TRUE(waitFor([&sound] { return !sound.isPlaying(); }, 5s));
        EXPECT_EQ(sound.blocksWritten(), 4);
        // Polled, because a block counted as written may reach the device a little later, on
        // another thread.
        EXPECT_TRUE(waitFor([&log] { return log->framesPlayed >= 1; }));
        sound.close();
        EXPECT_EQ(log->openOutputs, 0);
    }
    // Paced by the sound's own thread, written to the device by the thread
    // that opened it.
    EXPECT_EQ(log->writesOffOpeningThread, 0);
}

struct FileCase {
    const char *name;
    int bytesAfterHeader; // -1: no file
    bool played;
    int blocks;
};

class MessageSoundFile : public ::testing::TestWithParam<FileCase>
{
};

// A refused file isn't playing at all, so the wait passes at once. With 960 + 500 bytes one block
// is played and the 500 are left out.
TEST_P(MessageSoundFile, PlaysOnlyWholeBlocks)
{
    SilentAudioDevices devices;
    QTemporaryDir folder;
    const QString path = GetParam().bytesAfterHeader < 0 ? folder.filePath(QStringLiteral("none.wav"))
                                                         : writeSound(folder, GetParam().bytesAfterHeader);
    MessageSound sound(devices);
    EXPECT_EQ(sound.play(path), GetParam().played);
    ASSERT_TRUE(waitFor([&sound] { return !sound.isPlaying(); }, 5s));
    EXPECT_EQ(sound.blocksWritten(), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MessageSoundFile,
    ::testing::Values(FileCase{"Missing", -1, false, 0}, FileCase{"ShorterThanOneBlock", 959, false, 0},
                      FileCase{"TrailingPartLeftOut", 960 + 500, true, 1}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

TEST(MessageSound, AFileLongerThanASoundPlaysItsBeginning)
{
    SilentAudioDevices devices;
    QTemporaryDir folder;
    MessageSound sound(devices);
    // The size is that of the content alone, so with the header the file is kHeaderBytes longer
    // than the limit.
    EXPECT_TRUE(sound.play(writeSound(folder, static_cast<int>(MessageSound::kMaxFileBytes))));
    EXPECT_TRUE(waitFor([&sound] { return sound.blocksWritten() >= 2; }, 5s));
    sound.stop();
}

TEST(MessageSound, ReportsEachBlocksLevelAsItIsPlayed)
{
    SilentAudioDevices devices;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sound_test.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(MessageSound::kHeaderBytes, '\0'));
    // Block b holds samples of (b + 1) * 100; the last one only negative ones.
    for (int block = 0; block < 4; ++block) {
        // The expected level of the negative block is 0 and not 3000, so the level is the highest
        // sample above zero, not the largest magnitude.
        const std::int16_t value = block == 3 ? -3000 : static_cast<std::int16_t>((block + 1) * 100);
        const std::vector<std::int16_t> samples(MessageSound::kBlockBytes / 2, value);
        file.write(reinterpret_cast<const char *>(samples.data()), MessageSound::kBlockBytes);
    }
    file.close();
    std::mutex mutex;
    std::vector<int> levels;
    MessageSound sound(devices);
    ASSERT_TRUE(sound.play(path, [&](int level) {
        // The callback may run on the playing thread while the test is working. The list is read
        // without the lock only after stop().
        std::lock_guard<std::mutex> lock(mutex);
        levels.push_back(level);
    }));
    ASSERT_TRUE(waitFor([&sound] { return !sound.isPlaying(); }, 5s));
    sound.stop();
    EXPECT_EQ(levels, (std::vector<int>{100, 200, 300, 0}));
}

TEST(MessageSound, OneSoundAtATimeAndStopEndsItAtOnce)
{
    SilentAudioDevices devices;
    QTemporaryDir folder;
    const QString path = writeSound(folder, 960 * 100); // six seconds
    MessageSound sound(devices);
    ASSERT_TRUE(sound.play(path));
    EXPECT_FALSE(sound.play(path)) << "a second sound on top of the first";
    QElapsedTimer clock;
    clock.start();
    sound.stop();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(sound.isPlaying());
    // Fewer than all 100 blocks, so the sound was cut off and not played out.
    EXPECT_LT(sound.blocksWritten(), 100);
    // The next one plays again.
    ASSERT_TRUE(sound.play(writeSound(folder, 960)));
    // The count starts again with each sound: it is 1 here, whatever the interrupted sound had
    // reached.
    EXPECT_TRUE(waitFor([&sound] { return sound.blocksWritten() == 1 && !sound.isPlaying(); }, 5s));
}

} // namespace
