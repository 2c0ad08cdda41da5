// A process that used the system's audio devices returns from main and ends
// with its code while the sound server reports device changes (the sink's
// volume changed over and over by pactl): the sound system's exit teardown
// must not abort it.
#include "audiodevices.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// About one run in thirty hit the fault while it was there.
constexpr int kRuns = 100;

TEST(AudioExit, ReturnsFromMainWhileTheServerReportsChanges)
{
    if (!SystemAudioDevices().hasOutput())
        GTEST_SKIP() << "no audio output device";
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty())
        GTEST_SKIP() << "pactl is not installed";
    // The server's events go to every client: each volume change is one,
    // and three loops of them keep the events coming.
    QProcess changes[3];
    for (QProcess &loop : changes) {
        loop.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("while :; do for v in 60 70 80; do \"$0\" set-sink-volume @DEFAULT_SINK@ $v% "
                                   "|| exit 1; done; done"),
                    pactl});
        ASSERT_TRUE(loop.waitForStarted());
    }

    int ended = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QStringLiteral(AUDIO_EXIT_PROBE_PATH), QStringList());
        ASSERT_TRUE(probe.waitForFinished(20000)) << "run " << run;
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "run " << run << " was killed by a signal";
        EXPECT_EQ(probe.exitCode(), 0) << "run " << run;
        ended += probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 ? 1 : 0;
    }
    for (QProcess &loop : changes) {
        EXPECT_EQ(loop.state(), QProcess::Running) << "pactl could not change the volume";
        loop.kill();
        loop.waitForFinished(5000);
    }
    EXPECT_EQ(ended, kRuns);
}

} // namespace
