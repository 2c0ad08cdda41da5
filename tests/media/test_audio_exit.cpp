// A process that used the system's audio devices returns from main and ends
// with its code while the sound server reports device changes (the volume
// of sinks of the test's own, changed over and over by pactl; every other
// device stays as it was): the sound system's exit teardown must not abort
// it.
#include "audiodevices.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// About one run in a hundred and fifty hit the fault while it was there;
// this many found it in most test runs.
constexpr int kRuns = 200;
constexpr int kLoops = 3;

// Unloads the sinks this test loads (also those of a run that was killed).
void unloadTestSinks(const QString &pactl)
{
    QProcess unload;
    unload.start(QStringLiteral("sh"),
                 QStringList{QStringLiteral("-c"),
                             QStringLiteral("\"$0\" list short modules | grep zembrica_exit_test_ | cut -f1 | "
                                            "xargs -r -n1 \"$0\" unload-module"),
                             pactl});
    unload.waitForFinished(10000);
}

TEST(AudioExit, ReturnsFromMainWhileTheServerReportsChanges)
{
    if (!SystemAudioDevices().hasOutput())
        GTEST_SKIP() << "no audio output device";
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty())
        GTEST_SKIP() << "pactl is not installed";
    unloadTestSinks(pactl);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stopFile = folder.filePath(QStringLiteral("stop"));
    // The server's events go to every client: each volume change is one.
    // Each loop changes a sink of its own and ends by itself, its sink
    // unloaded, once the stop file exists.
    QProcess changes[kLoops];
    for (int i = 0; i < kLoops; ++i) {
        changes[i].start(QStringLiteral("sh"),
                         QStringList{QStringLiteral("-c"),
                                     QStringLiteral("id=$(\"$0\" load-module module-null-sink sink_name=$2) || exit 1; "
                                                    "while [ ! -e \"$1\" ]; do for v in 60 70 80; do "
                                                    "\"$0\" set-sink-volume $2 $v% || break 2; done; done; "
                                                    "\"$0\" unload-module \"$id\""),
                                     pactl, stopFile,
                                     QStringLiteral("zembrica_exit_test_%1_%2")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(i)});
        ASSERT_TRUE(changes[i].waitForStarted());
    }

    int ended = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QStringLiteral(AUDIO_EXIT_PROBE_PATH), QStringList());
        if (!probe.waitForFinished(20000)) {
            ADD_FAILURE() << "run " << run << " did not end";
            break;
        }
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "run " << run << " was killed by a signal";
        EXPECT_EQ(probe.exitCode(), 0) << "run " << run;
        ended += probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 ? 1 : 0;
    }
    for (QProcess &loop : changes)
        EXPECT_EQ(loop.state(), QProcess::Running) << "pactl could not change the volume";
    QFile(stopFile).open(QIODevice::WriteOnly);
    for (QProcess &loop : changes)
        EXPECT_TRUE(loop.waitForFinished(10000));
    unloadTestSinks(pactl);
    EXPECT_EQ(ended, kRuns);
}

} // namespace
