// The video settings dialog under Qt offscreen, on a temporary Config.ini
// and a scripted camera: what "确定" stores and reopens, what "取消" leaves,
// and how a change of the camera's state reaches the room (message 61) and
// the user list (event 1101).
#include "config.h"
#include "ffmpeglink.h"
#include "rtspcamprocess.h"
#include "gbktext.h"
#include "scriptedcamera.h"
#include "stubsessionwindow.h"
#include "testfolders.h"
#include "ui_videosettingdialog.h"
#include "videodevice.h"
#include "videosettingdialog.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cameratest;

namespace {

// Presses the dialog's real buttons and follows the effects into the settings file, the session
// and the camera. The fixture catches outgoing frames in a function of its own and posted events
// in a stub main window, while scripted device nodes replace the hardware. open() makes a dialog
// on the current state, so settings and scripts have to be in place before it is called. TearDown
// undoes the hooks in the global session, which outlives the fixture.
class VideoSettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zembrica->setOwnName(QStringLiteral("张三"));
        // Published before a dialog is made, so that events meant for the main window land in the
        // stub and can be counted.
        zembrica->publishMainWindow(&window_);
        // Takes the place of the connection. Byte 8 of a frame is its type, and the size check
        // comes first so that this byte exists and a payload follows the head. Returning size
        // reports the frame as sent in full.
        zembrica->setFrameSender([this](const char *data, int size) {
            if (size > Wire::kHeadSize && static_cast<std::uint8_t>(data[8]) == Wire::StreamAnnouncement)
                announcements_.emplace_back(data + Wire::kHeadSize, data + size);
            return size;
        });
        NodeScript front;
        front.card = "Front";
        NodeScript rear;
        rear.card = "Rear";
        rear.sizes = {{640, 480}, {1280, 720}};
        // Two nodes of one camera, then another camera.
        scope_.camera.addNode(0, front);
        // The same card name as node 0, so the dialog has to merge the two. Rear is therefore
        // entry 1 of the list but node 2 of the system, which separates an index from a stored
        // node number.
        scope_.camera.addNode(1, front);
        scope_.camera.addNode(2, rear);
    }

    // The order matters: the dialog goes first, then the camera is closed while the label it draws
    // into still exists. The frame function captures this fixture and must be removed before the
    // fixture is gone.
    void TearDown() override
    {
        dialog_.reset();
        zembrica->CloseV4L2Device();
        zembrica->setFrameSender(nullptr);
        zembrica->withdrawMainWindow(&window_);
    }

    // A dialog left from an earlier call is destroyed only after the new one has been built, since
    // the assignment comes last.
    videoSettingDialog *open(int testVideo = 0)
    {
        dialog_ = std::make_unique<videoSettingDialog>(CameraSettingSession::of(*zembrica), testVideo, &label_);
        dialog_->show();
        return dialog_.get();
    }
    Ui_videoSettingDialog &form() { return *dialog_->form(); }
    void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens the settings afresh on each call, so it sees what the dialog has stored so far. A
    // missing key comes back as an empty string.
    QString setting(const char *key) const
    {
        Config config;
        return config.Get(QString::fromLatin1(key)).toString();
    }
    // A running total for the whole test; a test with several rounds has to compare it with an
    // earlier value.
    int updateEvents() { return window_.count(ZEvent::UserListChanged); }
    // The flag byte of the announcements sent so far (stream kind 0, video).
    std::vector<int> announcedFlags() const
    {
        std::vector<int> flags;
        for (const std::vector<char> &payload : announcements_) {
            // Starts zeroed and takes at most its own size: a short payload leaves zeros at the
            // end, and a long one can't write past the struct.
            CControlMessage message{};
            std::memcpy(&message, payload.data(), std::min(payload.size(), sizeof(message)));
            EXPECT_EQ(message.byte1, Wire::KindVideo);
            EXPECT_EQ(GbkText::readFieldUnicode(message.secondName, Wire::kNameSize), QStringLiteral("张三"));
            flags.push_back(message.byte3);
        }
        return flags;
    }
    bool ownNameHasNoVideo() const { return zembrica->isHasNoVideo(zembrica->ownName().data()); }
    // Counts entries because ownNameHasNoVideo() answers yes just the same when the name is in the
    // list twice.
    int hasNoVideoEntries() const
    {
        return static_cast<int>(zembrica->playLists().size(NameList::NoVideo));
    }

    TestFolders folder_;
    ScriptedCameraScope scope_;
    StubSessionWindow window_;
    QLabel label_;
    // Declared after label_, so even without TearDown the dialog would go before the label it was
    // given.
    std::unique_ptr<videoSettingDialog> dialog_;
    // Payloads without their head, in the order sent. The frame function writes here, so it has to
    // be unhooked before this member is destroyed.
    std::vector<std::vector<char>> announcements_;
};

TEST_F(VideoSettingTest, ListsEachCameraNameOnceAndShowsTheStoredChoices)
{
    {
        // The inner block ends this object before the dialog opens the settings for itself.
        Config config;
        config.Set(QStringLiteral("fs"), QStringLiteral("15"));
        config.Set(QStringLiteral("quality"), QStringLiteral("高质量"));
        config.Set(QStringLiteral("fb"), QStringLiteral("1280*720"));
        // The entries go in steps of 200 Kb/s: 3 * 200 gives the 600Kb/s expected below.
        config.Set(QStringLiteral("limit_bps"), 3);
        // The number of the node, not the position in the list: node 2 has to select Rear, which
        // is entry 1.
        config.Set(QStringLiteral("videoID"), 2);
    }
    // This box is filled from the session, so the value is set there and not in the settings.
    zembrica->streamSettings().mjpegSetting = 1;
    open();
    ASSERT_EQ(form().videoID_cb->count(), 2);
    EXPECT_EQ(form().videoID_cb->itemText(0), QStringLiteral("Front"));
    EXPECT_EQ(form().videoID_cb->currentText(), QStringLiteral("Rear"));
    EXPECT_EQ(form().fs_cb->currentText(), QStringLiteral("15"));
    EXPECT_EQ(form().qualtiy_cb->currentText(), QStringLiteral("高质量"));
    EXPECT_EQ(form().fb_cb->currentText(), QStringLiteral("1280*720"));
    EXPECT_EQ(form().bps_cb->currentText(), QStringLiteral("600Kb/s"));
    EXPECT_TRUE(form().MJPEG_checkBox->isChecked());
    EXPECT_FALSE(form().isMirrorVideoCheckBox->isChecked());
}

TEST_F(VideoSettingTest, UnknownStoredValuesShowTheFirstEntryAndAVanishedCameraIsResetAtOnce)
{
    {
        Config config;
        // No entry of the list has this text. The node and the limit below point at nothing that
        // exists either, so each field has to fall back.
        config.Set(QStringLiteral("fs"), QStringLiteral("7"));
        config.Set(QStringLiteral("videoID"), 5);
        config.Set(QStringLiteral("limit_bps"), 12);
    }
    open();
    EXPECT_EQ(form().fs_cb->currentText(), QStringLiteral("3"));
    EXPECT_EQ(form().qualtiy_cb->currentText(), QStringLiteral("中质量"));
    EXPECT_EQ(form().fb_cb->currentText(), QStringLiteral("352*288"));
    EXPECT_EQ(form().bps_cb->currentIndex(), 0);
    EXPECT_EQ(form().videoID_cb->currentIndex(), 0);
    // Stored already on opening, without a press of the OK button.
    EXPECT_EQ(setting("videoID"), QStringLiteral("0"));
}

TEST_F(VideoSettingTest, OkStoresEveryChoiceAndReopensTheCameraWithThem)
{
    open();
    form().videoID_cb->setCurrentText(QStringLiteral("Rear"));
    form().fb_cb->setCurrentText(QStringLiteral("1280*720"));
    form().fs_cb->setCurrentText(QStringLiteral("15"));
    form().qualtiy_cb->setCurrentText(QStringLiteral("低质量"));
    // Entry 9 is stored as its index, while the session gets the rate itself: 9 * 200 = 1800.
    form().bps_cb->setCurrentIndex(9);
    form().isMirrorVideoCheckBox->setChecked(true);
    form().MJPEG_checkBox->setChecked(false);
    press(form().OK_pb);

    EXPECT_EQ(setting("limit_bps"), QStringLiteral("9"));
    EXPECT_EQ(zembrica->streamSettings().cameraBitrateLimitKbps.load(), 1800);
    EXPECT_EQ(setting("fs"), QStringLiteral("15"));
    EXPECT_EQ(setting("quality"), QStringLiteral("低质量"));
    EXPECT_EQ(setting("isMirrorVideo"), QStringLiteral("1"));
    EXPECT_EQ(zembrica->mediaChannels().videoLink().isMirrorVideo.load(), 1);
    EXPECT_EQ(setting("isMJPEGVideo"), QStringLiteral("0"));
    EXPECT_EQ(setting("videoID"), QStringLiteral("2"));
    EXPECT_EQ(setting("fb"), QStringLiteral("1280*720"));

    // Asserted and not just expected, because the next lines use the pointer.
    ASSERT_NE(zembrica->cameras().localCamera(), nullptr);
    EXPECT_EQ(zembrica->cameras().localCamera()->cameraIndex(), 2);
    EXPECT_EQ(zembrica->cameras().localCamera()->width(), 1280);
    EXPECT_EQ(zembrica->cameras().localCamera()->quality(), 5);
    EXPECT_EQ(zembrica->streamSettings().cameraFrameRate.load(), 15);
    EXPECT_TRUE(zembrica->cameras().localCamera()->captureThreadRunning());
    EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(VideoSettingTest, UnlimitedBandwidthStoresZero)
{
    // Starts from a limit, so that the 0 checked below must have been written by the dialog.
    zembrica->streamSettings().cameraBitrateLimitKbps = 600;
    open();
    form().bps_cb->setCurrentIndex(0);
    press(form().OK_pb);
    EXPECT_EQ(setting("limit_bps"), QStringLiteral("0"));
    EXPECT_EQ(zembrica->streamSettings().cameraBitrateLimitKbps.load(), 0);
}

TEST_F(VideoSettingTest, CancelStoresNothing)
{
    open();
    form().fb_cb->setCurrentText(QStringLiteral("640*480"));
    form().bps_cb->setCurrentIndex(4);
    press(form().cancel_pb);
    EXPECT_FALSE(dialog_->isVisible());
    // Stricter than looking for keys: opening and cancelling must not even create the file.
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("Config.ini"))));
    EXPECT_EQ(zembrica->cameras().localCamera(), nullptr);
}

// What the room and the user list hear when "确定" reopens the camera.
TEST_F(VideoSettingTest, AChangeOfTheCamerasStateSends61AndPosts1101)
{
    // The four combinations of before and after. Only a change is announced, with the new state as
    // the flag, so the two rows that stay as they were expect no message and no event.
    const struct {
        const char *name;
        bool wasOpen;
        bool opens;
        std::vector<int> flags; // message 61 sent, with this flag
        int updates;            // events 1101
        bool hasNoVideo;
    } cases[] = {
        {"camera comes on", false, true, {1}, 1, false},
        {"camera goes off", true, false, {0}, 1, true},
        {"camera stays on", true, true, {}, 0, false},
        {"camera stays off", false, false, {}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The records of the fixture run on through the loop, so each round empties them or notes
        // where it starts.
        announcements_.clear();
        window_.takeNotices();
        const int updatesBefore = updateEvents();
        // Makes the list agree with the flag set below: the own name is on it exactly when the
        // camera counts as closed.
        zembrica->playLists().clear(NameList::NoVideo);
        if (!c.wasOpen)
            zembrica->playLists().add(NameList::NoVideo, zembrica->ownName().data());
        zembrica->meeting().isVideoOpen = c.wasOpen;
        NodeScript rear;
        rear.card = "Rear";
        // A failing request for the picture format keeps the camera from opening; 0 lets every
        // request through.
        rear.failingRequest = c.opens ? 0 : VIDIOC_S_FMT;
        // Puts a new script on node 2 in place of the one from SetUp, before the dialog opens the
        // camera.
        scope_.camera.addNode(2, rear);
        open();
        form().videoID_cb->setCurrentText(QStringLiteral("Rear"));
        // An earlier round may have left updates switched off, which would hide whether this round
        // did it.
        label_.setUpdatesEnabled(true);
        press(form().OK_pb);
        EXPECT_EQ(zembrica->meeting().isVideoOpen.load(), c.opens);
        EXPECT_EQ(announcedFlags(), c.flags);
        // The event is posted, not sent, so it has to be delivered before it can be counted.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(updateEvents() - updatesBefore, c.updates);
        EXPECT_EQ(ownNameHasNoVideo(), c.hasNoVideo);
        // Painting of the label is off while the camera draws into it.
        EXPECT_EQ(label_.updatesEnabled(), !c.opens);
    }
}

TEST_F(VideoSettingTest, ACameraFailingTwiceIsOnTheHasNoVideoListOnce)
{
    zembrica->meeting().isVideoOpen = true;
    NodeScript broken;
    broken.card = "Rear";
    // Fails at the start of streaming, a later step than the format request used in the test
    // above.
    broken.failingRequest = VIDIOC_STREAMON;
    scope_.camera.addNode(2, broken);
    for (int attempt = 0; attempt < 2; ++attempt) {
        open();
        form().videoID_cb->setCurrentText(QStringLiteral("Rear"));
        press(form().OK_pb);
    }
    // The first failure changes the state from open to closed and is announced. At the second the
    // camera is closed already, so nothing more is sent.
    EXPECT_EQ(announcedFlags(), std::vector<int>({0}));
    EXPECT_EQ(hasNoVideoEntries(), 1);
}

TEST_F(VideoSettingTest, InTestVideoModeTheDialogIsInert)
{
    open(1);
    EXPECT_EQ(form().videoID_cb->count(), 0);
    EXPECT_EQ(form().fb_cb->count(), 0);
    // In this mode OK neither stores nor closes; cancel is the way out.
    press(form().OK_pb);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(zembrica->cameras().localCamera(), nullptr);
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("Config.ini"))));
    press(form().cancel_pb);
    EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(VideoSettingTest, AClosedCameraPermissionShowsTheNoticeInsteadOfTheDialog)
{
    zembrica->meeting().stopSendingCamera = 1;
    // Made directly and not with open(), which would go on to show a dialog that has refused.
    dialog_ = std::make_unique<videoSettingDialog>(CameraSettingSession::of(*zembrica), 0, &label_);
    EXPECT_TRUE(dialog_->isRefused());
    // Waits for the event first, since the text can be fetched only once the notice has reached
    // the window.
    ASSERT_TRUE(window_.waitForEvent(ZEvent::NoticeWaiting));
    const QStringList notices = window_.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(
        QStringLiteral("提示：已经关闭了摄像头权限，请在菜单的[系统设置]=>[系统权限设置]进行摄像头权限设置")));
}

TEST_F(VideoSettingTest, WhileTheNetworkCameraIsOpenTheSettingsWaitForItToClose)
{
    // The network camera stands in for the local one (a silent one stays
    // open for its whole time-out): storing the settings opens no second
    // camera, which would send a second stream of type 12.
    RtspCamProcess silentCamera;
    ASSERT_TRUE(silentCamera.start({QStringLiteral("--silent")}));
    // The network camera counts as the user's open video, so storing the settings must neither
    // announce a change nor reset this flag.
    zembrica->meeting().isVideoOpen = true;
    zembrica->cameras().networkCamera().open(silentCamera.url());
    open();
    form().videoID_cb->setCurrentText(QStringLiteral("Rear"));
    press(form().OK_pb);
    // Checked again after the click: had the network camera timed out meanwhile, the expectations
    // below would prove nothing.
    ASSERT_TRUE(zembrica->cameras().networkCamera().isOpen());
    EXPECT_EQ(zembrica->cameras().localCamera(), nullptr);
    EXPECT_TRUE(announcedFlags().empty());
    EXPECT_TRUE(zembrica->meeting().isVideoOpen.load());
    // The choice is stored all the same, although no local camera is opened with it now.
    EXPECT_EQ(setting("videoID"), QStringLiteral("2"));
    // Closed here, before silentCamera, declared in this body, is destroyed and takes the other
    // end of the connection away.
    zembrica->cameras().networkCamera().exit();
}

} // namespace
