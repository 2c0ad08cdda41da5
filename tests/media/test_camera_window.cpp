// The meeting window's cameras on a scripted camera and a real RTSP server:
// the camera opened at start into the local video label, the network camera
// opened from the settings and taking the camera's place (event 1114), both
// stopped before the socket closes, and the menu entries of their dialogs.
#include "camerawindowtest.h"
#include "config.h"
#include "convifdialog.h"
#include "ffmpeglink.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "rtspcamprocess.h"
#include "scriptedcamera.h"
#include "systemsettingdlg.h"
#include "testfolders.h"
#include "testwindow.h"
#include "videodevice.h"
#include "videosettingdialog.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

// Runs the meeting window against a scripted camera and reads the result back from the session's
// shared objects, which zembrica gives access to. The tests open the window through the fixture
// and then compare three things: which camera is running, which window the video link draws into,
// and how many device descriptors are still open. A setting or a camera node has to be in place
// before open(), because the window picks its camera while it starts. The later tests let a
// network camera take over, shut the window down, and work the dialogs reached from the settings
// menu.
TEST_F(CameraWindowTest, TheCameraOpensAtStartDrawingIntoTheLocalVideoLabel)
{
    MainWindow *window = open();
    EXPECT_TRUE(zembrica->meeting().isVideoOpen);
    ASSERT_NE(zembrica->cameras().localCamera(), nullptr);
    EXPECT_TRUE(zembrica->cameras().localCamera()->captureThreadRunning());
    EXPECT_EQ(zembrica->mediaChannels().videoLink().windowID(), labelWindow());
    EXPECT_EQ(zembrica->cameras().localPreviewWindowId(), labelWindow());
    // The camera settled on the size it offers and wrote it back.
    Config config;
    EXPECT_EQ(config.Get(QStringLiteral("fb")).toString(), QStringLiteral("640*480"));
    window->FinishSplash();
    window->FinishMainWindows();
    EXPECT_FALSE(window->localVideoLabel()->updatesEnabled());
}

TEST_F(CameraWindowTest, WithoutACameraTheWindowOpensWithTheCameraOff)
{
    // The device can be opened but refuses to start streaming, so the failure comes late, after a
    // descriptor already exists. The count of zero below shows that the failed start closed it
    // again.
    scope_.camera.addNode(0, [] {
        NodeScript broken;
        broken.failingRequest = VIDIOC_STREAMON;
        return broken;
    }());
    open();
    EXPECT_FALSE(zembrica->meeting().isVideoOpen);
    EXPECT_EQ(scope_.camera.openDescriptors(), 0);
}

TEST_F(CameraWindowTest, TestVideoModeOpensNoCamera)
{
    // Written before open(), as the window chooses its video source on the way up. Video still
    // counts as open in this mode, although there is no camera object and no descriptor.
    setting(QStringLiteral("isTestVideo"), 1);
    open();
    EXPECT_TRUE(zembrica->meeting().isVideoOpen);
    EXPECT_EQ(zembrica->cameras().localCamera(), nullptr);
    EXPECT_EQ(scope_.camera.openDescriptors(), 0);
}

TEST_F(CameraWindowTest, NetworkCameraOpenedStopsTheCaptureAndTakesThePreview)
{
    MainWindow *window = open();
    ASSERT_TRUE(zembrica->cameras().localCamera() && zembrica->cameras().localCamera()->captureThreadRunning());
    // The event is posted without a network camera behind it, so only the window's reaction is
    // tested. sendPostedEvents() delivers it within this call, and the checks below need no wait.
    zembrica->postToMainWindow(ZEvent::NetworkCameraOpened);
    QCoreApplication::sendPostedEvents(window);
    ASSERT_NE(zembrica->cameras().localCamera(), nullptr);
    EXPECT_FALSE(zembrica->cameras().localCamera()->captureThreadRunning());
    EXPECT_EQ(scope_.camera.openDescriptors(), 1) << "the device stays open until it is released";
    // Id 0 means that the link no longer draws into the label. The label then has to show a
    // picture of its own, which the pixmap check confirms.
    EXPECT_EQ(zembrica->mediaChannels().videoLink().windowID(), 0u);
    EXPECT_FALSE(window->localVideoLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(CameraWindowTest, TheNetworkCameraOpensFromTheSettingsOnlyWhenAskedTo)
{
    RtspCamProcess server;
    ASSERT_TRUE(server.start());
    setting(QStringLiteral("rtsp"), QString::fromLatin1(server.url()));
    // The address is the same in both rounds, so onvifRun alone decides whether the network camera
    // opens.
    for (const int run : {0, 1}) {
        SCOPED_TRACE(run);
        setting(QStringLiteral("onvifRun"), run);
        MainWindow *window = open();
        window->FinishSplash();
        window->FinishMainWindows();
        EXPECT_EQ(zembrica->cameras().networkCamera().isOpen(), run == 1);
        // The local camera gave way at once: one stream of type 12 at a time.
        EXPECT_EQ(zembrica->cameras().localCamera()->captureThreadRunning(), run == 0);
        // The window has to be gone before the next round, which writes a new setting and opens
        // another one.
        window_.reset();
    }
}

TEST_F(CameraWindowTest, ClosingStopsBothCamerasBeforeTheSocketCloses)
{
    RtspCamProcess server;
    ASSERT_TRUE(server.start());
    MainWindow *window = open();
    zembrica->cameras().networkCamera().open(server.url());
    bool stoppedFirst = false;
    // The closer records the state of both cameras at the moment it is called. The flag starts as
    // false, so a shutdown that never calls the closer fails the test as well.
    window->setSocketCloser([&stoppedFirst] {
        stoppedFirst = zembrica->cameras().localCamera() == nullptr && !zembrica->cameras().networkCamera().isOpen();
    });
    window->shutdown();
    EXPECT_TRUE(stoppedFirst);
    EXPECT_EQ(scope_.camera.openDescriptors(), 0);
    // Counted apart from the descriptors, because a mapped buffer outlives the closing of its
    // descriptor.
    EXPECT_EQ(scope_.camera.mappedBuffers(), 0);
}

TEST_F(CameraWindowTest, TheMenuEntriesOpenTheirDialogs)
{
    MainWindow *window = open();
    QAction *videoSetting = settingsEntry(QStringLiteral("视频设置"));
    QAction *networkCamera = settingsEntry(QStringLiteral("监控摄像机设置"));
    ASSERT_NE(videoSetting, nullptr);
    ASSERT_NE(networkCamera, nullptr);
    ASSERT_TRUE(videoSetting->isEnabled());
    ASSERT_TRUE(networkCamera->isEnabled());

    videoSetting->trigger();
    auto *dialog = window->findChild<videoSettingDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());

    // Run modally: it is found among the top-level windows and dismissed.
    bool shown = false;
    // Has to be queued before trigger(), which returns only once the modal dialog is closed. The
    // dialog's own event loop runs the timer, and reject() lets trigger() return.
    QTimer::singleShot(0, [&shown] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *camera = qobject_cast<ConvifDialog *>(widget); camera && camera->isVisible()) {
                shown = camera->isModal();
                camera->reject();
            }
        }
    });
    networkCamera->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(CameraWindowTest, TheCameraSwitchReleasesTheCameraAndOpensItAgain)
{
    MainWindow *window = open();
    QAction *switches = settingsEntry(QStringLiteral("系统权限设置"));
    ASSERT_NE(switches, nullptr);
    switches->trigger();
    auto *dialog = window->findChild<SystemSettingDlg *>();
    ASSERT_NE(dialog, nullptr);
    auto *camera = dialog->findChild<QComboBox *>(QStringLiteral("systemCloseVideoComboBox"));
    ASSERT_NE(camera, nullptr);
    ModalWatcher boxes(QStringLiteral("是"));

    // The change takes effect within this call, so the camera, its descriptor and the meeting's
    // flag are checked without a wait.
    camera->setCurrentIndex(1); // "禁止"
    EXPECT_EQ(zembrica->cameras().localCamera(), nullptr);
    EXPECT_EQ(scope_.camera.openDescriptors(), 0);
    EXPECT_FALSE(zembrica->meeting().isVideoOpen);

    camera->setCurrentIndex(0); // "打开": the settings the camera settled on at start
    ASSERT_NE(zembrica->cameras().localCamera(), nullptr);
    EXPECT_TRUE(zembrica->cameras().localCamera()->captureThreadRunning());
    EXPECT_TRUE(zembrica->meeting().isVideoOpen);
    EXPECT_EQ(zembrica->mediaChannels().videoLink().windowID(), labelWindow());
    // One descriptor, not two: the first was released when the camera was switched off.
    EXPECT_EQ(scope_.camera.openDescriptors(), 1);
}

} // namespace
