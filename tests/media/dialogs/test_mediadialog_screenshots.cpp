// Pictures of the media dialogs as a person sees them, on an X server of the
// test's own with a 1366x768 desktop: audio settings during the speaker
// test, local screen settings, the two rotation dialogs, the peer-to-peer
// link and the loss statistics after a refresh. Written into the test's
// working folder; skipped where Xvfb is not installed.
#include "audiodevices.h"
#include "audiosettingdialog.h"
#include "gbktext.h"
#include "lostpacketdialog.h"
#include "onscreen.h"
#include "p2pconnectdialog.h"
#include "privatexserver.h"
#include "screencap.h"
#include "screensettingdialog.h"
#include "selturnvideodialog.h"
#include "testfolders.h"
#include "turnvideodialog.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Made before the application object and stopped once every test has run,
// so that it never outlives the test; a run that only lists the tests
// stops it at exit.
std::unique_ptr<PrivateXServer> xserver = std::make_unique<PrivateXServer>(std::vector<std::string>{"1366x768x24"});

class StopXServer : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramEnd(const ::testing::UnitTest &) override { xserver.reset(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopXServer);
    return true;
}();

// Shows the dialog, waits until it is painted and saves it.
void shoot(QDialog &dialog, const QString &file)
{
    dialog.move(200, 150);
    dialog.show();
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto picture = [&] {
        const QRect area = dialog.frameGeometry();
        return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    };
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage image = picture().toImage();
            return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != qRgb(0, 0, 0);
        },
        5s));
    ASSERT_TRUE(showsOnScreen(dialog.frameGeometry(), {&dialog}));
    EXPECT_TRUE(picture().save(file));
}

class MediaDialogScreenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xserver->running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folders_.isValid());
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().chairman = 1;
        for (const char *name : {"张三", "01李四", "02王五", "03赵六", "04孙七"}) {
            CPlayerData user{};
            GbkText::writeField(user.userName, sizeof(user.userName), QString::fromUtf8(name));
            zembrica->roomUserLists().appendUser(user);
        }
    }

    TestFolders folders_;
};

TEST_F(MediaDialogScreenshots, AudioSettingsDuringTheSpeakerTest)
{
    zembrica->audioRoom().setAudioDevices(std::make_unique<SystemAudioDevices>());
    if (!zembrica->audioRoom().audioDevices().hasOutput())
        GTEST_SKIP() << "no audio output device";
    // A 440 Hz tone of three seconds at 8 kHz behind its header.
    QByteArray sound(44, '\0');
    for (int i = 0; i < 24000; ++i) {
        const auto sample = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 440 * i / 8000.0));
        sound.append(reinterpret_cast<const char *>(&sample), 2);
    }
    QFile file(folders_.filePath(QStringLiteral("sound_test.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sound);
    file.close();

    audioSettingDialog dialog;
    dialog.findChild<QPushButton *>(QStringLiteral("WavepushButton"))->click();
    auto *level = dialog.findChild<QProgressBar *>(QStringLiteral("progressBarWaveOut"));
    ASSERT_TRUE(waitFor([level] { return level->value() > 10000; }, 5s));
    shoot(dialog, QStringLiteral("audio_settings.png"));
    zembrica->audioRoom().closeAudioDevices();
}

TEST_F(MediaDialogScreenshots, LocalScreenSettings)
{
    screenCap grabber(zembrica->mediaChannels().screenLink(), [] { return std::optional<GrabPage>(); });
    ScreenSettingDialog dialog(grabber, {});
    shoot(dialog, QStringLiteral("screen_settings.png"));
}

TEST_F(MediaDialogScreenshots, RotationDialogs)
{
    TurnVideoDialog rotation([](int) {});
    auto *list = rotation.findChild<QListWidget *>(QStringLiteral("listWidget"));
    for (int row = 0; row < 3; ++row)
        qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)))->setChecked(true);
    shoot(rotation, QStringLiteral("video_rotation.png"));
    rotation.hide();
    SelTurnVideoDialog once([](int) {});
    shoot(once, QStringLiteral("video_assignment.png"));
}

TEST_F(MediaDialogScreenshots, PeerToPeerLink)
{
    P2PConnectDialog dialog;
    shoot(dialog, QStringLiteral("peer_link.png"));
}

TEST_F(MediaDialogScreenshots, LossStatisticsAfterARefresh)
{
    LostPacketDialog dialog;
    zembrica->statistics().receivedVideoFrames = 1530;
    zembrica->statistics().lostInTransmission = 12;
    zembrica->statistics().lostInProcessing = 3;
    zembrica->statistics().audioPeriods = 500;
    for (int second = 0; second < 31; ++second)
        dialog.onOneSecond();
    for (int second = 0; second < 12; ++second)
        dialog.onOneSecond();
    shoot(dialog, QStringLiteral("loss_statistics.png"));
}

} // namespace
