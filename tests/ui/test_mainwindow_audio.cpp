// The meeting window's audio devices: it opens the microphone and the two
// speech outputs through the session's devices, and they are all closed
// again whichever way the window goes. Tests get devices that touch no
// sound system.
#include "apppaths.h"
#include "config.h"
#include "countingaudiodevices.h"
#include "mainwindow.h"
#include "zembrica.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MeetingWindowAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
    }
    void useCountingDevices() { zembrica->audioRoom().setAudioDevices(std::make_unique<CountingAudioDevices>(log)); }
    std::unique_ptr<MainWindow> open()
    {
        auto window = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window.get());
        return window;
    }
    std::shared_ptr<CountingAudioDevices::Log> log = std::make_shared<CountingAudioDevices::Log>();
    QTemporaryDir folder_;
};

TEST_F(MeetingWindowAudio, DeletedWindowLeavesNoDeviceOpen)
{
    useCountingDevices();
    auto window = open();
    EXPECT_TRUE(zembrica->meeting().isAudioOpen);
    EXPECT_EQ(log->openInputs, 1);
    EXPECT_EQ(log->openOutputs, 2);
    window.reset();
    EXPECT_EQ(log->openInputs, 0);
    EXPECT_EQ(log->openOutputs, 0);
}

TEST_F(MeetingWindowAudio, ShutdownClosesTheDevicesBeforeTheWindowGoes)
{
    useCountingDevices();
    auto window = open();
    window->setSocketCloser([] {});
    window->shutdown();
    EXPECT_EQ(log->openInputs, 0);
    EXPECT_EQ(log->openOutputs, 0);
}

TEST_F(MeetingWindowAudio, WindowOfATestNeverLoadsTheSoundSystem)
{
    // The session every test gets opens silent devices: Qt's audio plug-ins
    // (and with them a sound server connection) are never loaded.
    auto window = open();
    EXPECT_TRUE(zembrica->meeting().isAudioOpen);
    window.reset();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("plugins/audio/")) << "an audio plug-in was loaded";
}

// "AECLen", the mobile canceller's delay, read when the splash ends: 0 or
// nothing readable means 100 ms.
TEST_F(MeetingWindowAudio, EchoLengthZeroOrAbsentMeans100)
{
    struct Case {
        const char *name;
        const char *setting; // nullptr: absent
        int length;
    };
    const Case cases[] = {
        {"absent", nullptr, 100}, {"zero", "0", 100}, {"empty", "", 100},
        {"unreadable", "abc", 100}, {"set", "250", 250},
    };
    auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Config config;
            if (c.setting)
                config.Set(QStringLiteral("AECLen"), QString::fromUtf8(c.setting));
            else
                config.Remove(QStringLiteral("AECLen"));
        }
        zembrica->audioRoom().echoCancellers().aecLength = -1;
        window->FinishMainWindows();
        EXPECT_EQ(zembrica->audioRoom().echoCancellers().aecLength.load(), c.length);
    }
}

} // namespace
