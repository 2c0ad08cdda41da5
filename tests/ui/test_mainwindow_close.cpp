// Closing the meeting window: the question, every road that ends the
// meeting (the close button, the tray's "退出", a signal), and the shutdown
// steps that follow (cameras, sign-in upload, connection) in their order.
#include "config.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "shutdownsequence.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QApplication>
#include <QSignalSpy>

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
        zembrica->roomState().chairman = 1;
        zembrica->setFrameSender([this](const char *data, int size) {
            if (size > 9 && static_cast<unsigned char>(data[8]) == Wire::SignUpload)
                journal_.push_back("upload");
            return size;
        });
    }

    void TearDown() override
    {
        window_.reset();
        zembrica->setFrameSender(nullptr);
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
        zembrica->records().sign().state = 1;
    }

    TestFolders folders_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> journal_;
};

using Journal = std::vector<std::string>;

const Journal kStepNames = {"timers and reconnection", "capture and captions", "mixing and display threads",
                            "audio devices",           "sign-in and connection", "UDT clean-up"};

struct CloseCase {
    const char *name;
    const char *answer;
    bool testVideo;
    Journal expected; // what the shutdown steps do after the meeting ended; empty: it did not end
};

class CloseAnswers : public CloseTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseAnswers, EndTheMeetingThenTheShutdownStepsRunInOrderOrNothingChanges)
{
    const CloseCase &c = GetParam();
    MainWindow *window = open(c.testVideo);
    startSignIn();
    QSignalSpy ended(window, &MainWindow::meetingEnded);
    ModalWatcher watcher(QString::fromUtf8(c.answer));
    window->close();
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否关闭Zembrica多媒体视频会议系统")});
    const bool closed = !c.expected.empty();
    EXPECT_EQ(ended.count(), closed ? 1 : 0);
    EXPECT_EQ(window->isVisible(), !closed);
    // The window only ends the meeting: the program's shutdown sequence
    // uploads, stops the cameras and closes the connection.
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(window->hasRunningThreads());
    if (closed) {
        window->shutdown();
        EXPECT_EQ(journal_, c.expected);
        EXPECT_FALSE(window->hasRunningThreads());
    }
    // A running sign-in is uploaded, not ended.
    EXPECT_EQ(zembrica->records().sign().state.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Question, CloseAnswers,
    ::testing::Values(
        CloseCase{"cancel_changes_nothing", "取消", false, {}},
        CloseCase{"confirm_stops_the_cameras_then_uploads_then_closes_the_socket", "确定", false,
                  {"network camera", "camera", "upload", "socket"}},
        CloseCase{"test_video_mode_leaves_the_camera_alone", "确定", true, {"network camera", "upload", "socket"}}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

TEST_F(CloseTest, TrayExitAsksLikeTheCloseButton)
{
    MainWindow *window = open();
    QSignalSpy ended(window, &MainWindow::meetingEnded);
    ModalWatcher watcher(QStringLiteral("取消"));
    window->CloseMainWindows();
    EXPECT_EQ(watcher.texts().size(), 1);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(window->isVisible());

    watcher.setButtonText(QStringLiteral("确定"));
    window->CloseMainWindows();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CloseTest, SignalEndsTheMeetingWithoutAQuestion)
{
    MainWindow *window = open();
    startSignIn();
    QSignalSpy ended(window, &MainWindow::meetingEnded);
    ModalWatcher watcher;
    window->closeWithoutQuestion();
    EXPECT_TRUE(watcher.texts().isEmpty());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(window->isVisible());
    window->shutdown();
    EXPECT_EQ(journal_, (Journal{"network camera", "camera", "upload", "socket"}));
    // Whatever road follows (a late close, the sequence again) does nothing more.
    window->close();
    window->shutdown();
    EXPECT_EQ(journal_.size(), 4u);
    EXPECT_EQ(ended.count(), 1);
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

// The whole road on the simulated server: the window closed with "确定"
// during a sign-in, then the program's shutdown sequence, as main runs it.
TEST(CloseOnServer, ShutdownStepsRunInOrderAndTheWireEndsWithTheSignInBeforeTheDisconnect)
{
    TestFolders folders;
    Zembrica::setSingleInstancePort(freeTcpPort());
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    McuSimProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("user alice secret\nroom 1 大厅\nkeepalive 0\n")))
        << server.errorText().toStdString();
    zembrica->roomState().chairman = 1;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("1"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->roomState().roomId = 1;
    zembrica->sendSelRoomID(1);
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom));
    // The keep-alive runs once the splash is over.
    ASSERT_TRUE(server.waitForFrames(Wire::KeepAlive, 1, 10s));
    window->StartSign();
    zembrica->records().sign().state = 1;

    ModalWatcher watcher(QStringLiteral("确定"));
    window->close();
    Journal steps;
    ShutdownSequence shutdown;
    shutdown.setLog([&steps](const char *name) { steps.emplace_back(name); });
    zembrica->addShutdownSteps(shutdown, window->shutdownHooks());
    shutdown.run();
    EXPECT_EQ(steps, kStepNames);
    EXPECT_EQ(zembrica->connectionState(), Connection::State::Idle);

    ASSERT_TRUE(server.waitForEvent(QStringLiteral("disconnect")));
    const auto frames = server.frames();
    ASSERT_FALSE(frames.empty());
    // The sign-in is the last thing said: the timers, the capture and the
    // microphone had stopped before it.
    EXPECT_EQ(frames.back().type, Wire::SignUpload);
    EXPECT_EQ(server.frames(Wire::SignUpload).size(), 1u);
    EXPECT_TRUE(QString::fromStdString(frames.back().payload.toStdString()).contains(QStringLiteral("alice")));
    long long disconnectMs = -1;
    for (const McuSimProcess::Event &event : server.events()) {
        if (event.what == QStringLiteral("disconnect"))
            disconnectMs = event.ms;
    }
    EXPECT_LE(frames.back().ms, disconnectMs);
    window.reset();
    zembrica->withdrawLoginDialog(&loginDialog);
}

} // namespace
