// The speaker test's worker: the steps a file plays, their levels, files
// too short or missing, and stopping early.
#include "audiodevices.h"
#include "speakertest.h"
#include "waitfor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A file of `bytes` bytes: a 44-byte header, then 8 kHz samples; sample i
// of the file's data holds (i / 480 + 1) * 100, so each step has its level.
QString writeSoundFile(const QTemporaryDir &dir, int bytes)
{
    const QString path = dir.filePath(QStringLiteral("sound_test.wav"));
    // The header bytes stay zero, so only the header's length matters to these tests.
    QByteArray content(bytes, '\0');
    // A last odd byte stays zero: with 1003 bytes the final sample starts at offset 1000.
    for (int offset = SpeakerTest::kHeaderBytes; offset + 1 < bytes; offset += 2) {
        // Offset 44 gives 100 and offset 1004, one step later, gives 200. The value fits 16 bits
        // up to step 327; the minute-long file goes beyond that, but its test only counts levels.
        const int sample = ((offset - SpeakerTest::kHeaderBytes) / SpeakerTest::kStepBytes + 1) * 100;
        // Low byte first: 500 is 0x01F4 and is stored as F4, 01.
        content[offset] = static_cast<char>(sample & 0xFF);
        content[offset + 1] = static_cast<char>(sample >> 8);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Shared between the test and the callbacks of the playback: levels is guarded by mutex, while
// finished is atomic so that a test can poll it without the lock.
struct Playback {
    std::mutex mutex;
    std::vector<int> levels;
    std::atomic<int> finished{0};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ended;
};

// Both callbacks hold run by reference, so a caller has to join or stop the test before run goes
// out of scope.
void play(SpeakerTest &test, const QString &path, Playback &run)
{
    test.start(
        path,
        [&run](int level) {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.levels.push_back(level);
        },
        [&run] {
            // ended is written before finished goes up, so whoever sees finished at 1 can read
            // ended.
            run.ended = std::chrono::steady_clock::now();
            ++run.finished;
        });
}

// Only whole steps after the 44-byte header count: 1003 bytes leave 959, one short of a step, and
// 3884 bytes leave 3840, which is 4 steps.
TEST(SpeakerTestSteps, CountFollowsTheFileSize)
{
    EXPECT_EQ(SpeakerTest::stepCount(0), 0);
    EXPECT_EQ(SpeakerTest::stepCount(1003), 0);
    EXPECT_EQ(SpeakerTest::stepCount(1004), 1);
    EXPECT_EQ(SpeakerTest::stepCount(1004 + 959), 1);
    EXPECT_EQ(SpeakerTest::stepCount(1004 + 960 * 3), 4);
}

TEST(SpeakerTestSteps, EverySampleIsPlayedTwice)
{
    std::vector<std::int16_t> in(480), out(960);
    for (int i = 0; i < 480; ++i)
        in[i] = static_cast<std::int16_t>(i - 240);
    SpeakerTest::Turn8kTo16k(in.data(), out.data());
    for (int i = 0; i < 480; ++i) {
        EXPECT_EQ(out[2 * i], in[i]);
        EXPECT_EQ(out[2 * i + 1], in[i]);
    }
}

TEST(SpeakerTestPlayback, PlaysEachStepInItsOwnPeriodWithItsLevel)
{
    QTemporaryDir dir;
    SilentAudioDevices devices;
    SpeakerTest test(devices);
    Playback run;
    // The file holds k + 1 steps, since 1004 bytes are already the header and one step.
    constexpr int k = 4;
    play(test, writeSoundFile(dir, 1004 + 960 * k), run);
    ASSERT_TRUE(waitFor([&run] { return run.finished == 1; }, 5s));
    // After the join no callback can still be adding levels, so they are read below without the
    // lock.
    test.join();
    EXPECT_EQ(run.levels, (std::vector<int>{100, 200, 300, 400, 500}));
    // k + 1 steps of 60 ms: the last starts k periods after the first.
    EXPECT_GE(run.ended - run.started, std::chrono::milliseconds(k * SpeakerTest::kPeriodMs - 10));
    EXPECT_FALSE(test.running());
}

struct ShortCase {
    const char *name;
    int bytes; // -1: no file
};

class SpeakerTestWithoutSound : public ::testing::TestWithParam<ShortCase> {};

// None of these files holds a full step, yet the finish callback must still come, once, or whoever
// waits for it would hang.
TEST_P(SpeakerTestWithoutSound, PlaysNothingAndStillFinishes)
{
    QTemporaryDir dir;
    const QString path = GetParam().bytes < 0 ? dir.filePath(QStringLiteral("missing.wav"))
                                              : writeSoundFile(dir, GetParam().bytes);
    SilentAudioDevices devices;
    SpeakerTest test(devices);
    Playback run;
    play(test, path, run);
    ASSERT_TRUE(waitFor([&run] { return run.finished == 1; }, 5s));
    test.join();
    EXPECT_TRUE(run.levels.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SpeakerTestWithoutSound,
                         ::testing::Values(ShortCase{"Missing", -1}, ShortCase{"Empty", 0},
                                           ShortCase{"HeaderOnly", 44}, ShortCase{"OneByteShort", 1003}),
                         [](const ::testing::TestParamInfo<ShortCase> &info) { return std::string(info.param.name); });

// The file has 1001 steps of 60 ms, about 60 s, so the one-second limit shows that stop cuts the
// playback short.
TEST(SpeakerTestPlayback, StopEndsALongFileAtOnce)
{
    QTemporaryDir dir;
    SilentAudioDevices devices;
    SpeakerTest test(devices);
    Playback run;
    // About a minute of sound.
    play(test, writeSoundFile(dir, 1004 + 960 * 1000), run);
    // Two levels prove that playback is under way before it is stopped.
    ASSERT_TRUE(waitFor([&run] {
        std::lock_guard<std::mutex> lock(run.mutex);
        return run.levels.size() >= 2;
    }, 5s));
    const auto before = std::chrono::steady_clock::now();
    test.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // Checked without waiting: stop returns only after the finish callback has run, which an early
    // end must call too.
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(test.running());
}

} // namespace
