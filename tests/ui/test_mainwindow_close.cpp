// Closing the meeting window: the question, the order in which the meeting
// ends (sign-in upload, cameras, connection), and every road to it (the
// close button, the tray's "退出", a signal).
#include "config.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A window whose frames are recorded instead of sent, with counting
// stand-ins for the cameras and the socket.
class CloseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->chairman = 1;
        zembrica->connected = 1;
        zembrica->frameSender = [this](const char *data, int size) {
            if (size > 9 && static_cast<unsigned char>(data[8]) == Wire::SignUpload)
                journal_.push_back("upload");
            return size;
        };
    }

    void TearDown() override
    {
        window_.reset();
        zembrica->frameSender = nullptr;
        zembrica->connected = 0;
    }

    MainWindow *open(bool testVideo = false)
    {
        Config config;
        config.Set(QStringLiteral("isTestVideo"), testVideo ? 1 : 0);
        window_ = makePublishedWindow();
        window_->setSocketCloser([this] { journal_.push_back("socket"); });
        MainWindow::CameraHooks cameras;
        cameras.closeNetworkCamera = [this] { journal_.push_back("network camera"); };
        cameras.closeCamera = [this] { journal_.push_back("camera"); };
        window_->setCameraHooks(cameras);
        window_->show();
        return window_.get();
    }

    void startSignIn()
    {
        window_->StartSign();
        zembrica->sign.state = 1;
    }

    TestFolders folders_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> journal_;
};

using Journal = std::vector<std::string>;

struct CloseCase {
    const char *name;
    const char *answer;
    bool testVideo;
    Journal expected;
};

class CloseAnswers : public CloseTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseAnswers, EndTheMeetingInOrderOrChangeNothing)
{
    const CloseCase &c = GetParam();
    MainWindow *window = open(c.testVideo);
    startSignIn();
    ModalWatcher watcher(QString::fromUtf8(c.answer));
    window->close();
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否关闭Zembrica多媒体视频会议系统")});
    EXPECT_EQ(journal_, c.expected);
    const bool closed = !c.expected.empty();
    EXPECT_EQ(window->isVisible(), !closed);
    EXPECT_EQ(window->hasRunningThreads(), !closed);
    // A running sign-in is uploaded, not ended.
    EXPECT_EQ(zembrica->sign.state.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Question, CloseAnswers,
    ::testing::Values(
        CloseCase{"cancel_changes_nothing", "取消", false, {}},
        CloseCase{"confirm_uploads_then_closes_cameras_then_the_socket", "确定", false,
                  {"upload", "network camera", "camera", "socket"}},
        CloseCase{"test_video_mode_leaves_the_camera_alone", "确定", true, {"upload", "network camera", "socket"}}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

TEST_F(CloseTest, TrayExitAsksLikeTheCloseButton)
{
    MainWindow *window = open();
    startSignIn();
    ModalWatcher watcher(QStringLiteral("取消"));
    window->CloseMainWindows();
    EXPECT_EQ(watcher.texts().size(), 1);
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(window->isVisible());

    watcher.setButtonText(QStringLiteral("确定"));
    window->CloseMainWindows();
    EXPECT_EQ(journal_, (Journal{"upload", "network camera", "camera", "socket"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CloseTest, SignalEndsTheMeetingWithoutAQuestion)
{
    MainWindow *window = open();
    startSignIn();
    ModalWatcher watcher;
    window->closeWithoutQuestion();
    EXPECT_TRUE(watcher.texts().isEmpty());
    EXPECT_EQ(journal_, (Journal{"upload", "network camera", "camera", "socket"}));
    EXPECT_FALSE(window->isVisible());
    // Whatever road follows (main's shutdown order, a late close) does nothing more.
    window->close();
    window->shutdown();
    EXPECT_EQ(journal_.size(), 4u);
}

TEST_F(CloseTest, ParentlessWindowsCloseWithTheMeetingSoTheEventLoopEnds)
{
    MainWindow *window = open();
    QWidget toolBar;
    toolBar.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toolBar.show();
    ModalWatcher watcher(QStringLiteral("确定"));
    window->close();
    EXPECT_FALSE(toolBar.isVisible());
}

TEST(CloseOnServer, SignInRecordReachesTheServerBeforeTheDisconnect)
{
    TestFolders folders;
    Zembrica::setSingleInstancePort(freeTcpPort());
    EventRecorder loginDialog;
    zembrica->loginDialog.set(&loginDialog);
    McuSimProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("user alice secret\nroom 1 大厅\nkeepalive 0\n")))
        << server.errorText().toStdString();
    zembrica->chairman = 1;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("1"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->roomId = 1;
    zembrica->sendSelRoomID(1);
    auto window = std::make_unique<MainWindow>();
    zembrica->publishMainWindow(window.get());
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom));
    window->StartSign();
    zembrica->sign.state = 1;

    ModalWatcher watcher(QStringLiteral("确定"));
    window->close();
    ASSERT_TRUE(server.waitForEvent(QStringLiteral("disconnect")));
    const auto uploads = server.frames(Wire::SignUpload);
    ASSERT_EQ(uploads.size(), 1u);
    long long disconnectMs = -1;
    for (const McuSimProcess::Event &event : server.events()) {
        if (event.what == QStringLiteral("disconnect"))
            disconnectMs = event.ms;
    }
    EXPECT_LE(uploads.front().ms, disconnectMs);
    EXPECT_TRUE(QString::fromStdString(uploads.front().payload.toStdString()).contains(QStringLiteral("alice")));
    window.reset();
    zembrica->loginDialog.clear(&loginDialog);
}

} // namespace
