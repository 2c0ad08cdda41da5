// The video page on a second monitor, on an X server of the test's own with
// two screens. Leaves "twomonitors_first.png" and "twomonitors_second.png",
// the two screens, in its working folder. Skipped where Xvfb is not
// installed.
#include "fullscreendlg.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "videowall.h"
#include "modalwatcher.h"
#include "privatexserver.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Before the application object exists.
const PrivateXServer xserver({"1366x768x24", "1024x768x24"});

class TwoMonitors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xserver.running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folders_.isValid());
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        window_ = makePublishedWindow();
        window_->FinishSplash();
        window_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window_->OpenFourVideo();
    }

    // Moves the page over, answering the question with "是".
    void openOnSecondMonitor()
    {
        ModalWatcher watcher(QStringLiteral("是"));
        window_->OpenTwoMonitorShow();
        EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("双屏显示")});
    }

    bool pageIsHome() const { return window_->tabWidget()->widget(0) == window_->videoPage(); }

    TestFolders folders_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(TwoMonitors, VideoPageGoesToTheSecondScreenAndBack)
{
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < MeetingState::kVideoWindowCount; ++i)
        ids.push_back(zembrica->meeting().videoWinIds[i]);
    openOnSecondMonitor();
    EXPECT_TRUE(window_->videoWall().isOnTwoMonitors());
    FullScreenDlg *host = window_->fullScreenDlg();
    QScreen *second = QGuiApplication::screens().at(1);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->windowHandle()->screen(), second);
    EXPECT_EQ(host->geometry().size(), second->geometry().size());
    EXPECT_EQ(window_->videoPage()->parentWidget(), host);
    EXPECT_EQ(window_->tabWidget()->currentIndex(), 2) << "the document page stays on the first monitor";
    // The tiles keep their windows: the decoders draw into them by id.
    for (int i = 0; i < MeetingState::kWallTileCount; ++i)
        EXPECT_EQ(static_cast<std::uint64_t>(window_->videoWindow(i)->winId()), ids[static_cast<std::size_t>(i)]) << i;

    // Painted on the second screen: its picture is not one colour.
    ASSERT_TRUE(waitFor(
        [second] {
            const QImage shot = second->grabWindow(0).toImage();
            return !shot.isNull() && shot.pixel(10, 60) != shot.pixel(shot.width() / 4, shot.height() / 3);
        },
        5s));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("twomonitors_first.png"));
    second->grabWindow(0).save(QStringLiteral("twomonitors_second.png"));

    // The full-screen commands and the tile menu do nothing meanwhile.
    window_->FP_FullScreen();
    EXPECT_FALSE(zembrica->meeting().isFullVideo);

    // A double click on the page brings it back.
    QTest::mouseDClick(window_->videoWindow(0), Qt::LeftButton);
    EXPECT_FALSE(window_->videoWall().isOnTwoMonitors());
    EXPECT_TRUE(pageIsHome());
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(window_->tabWidget()->currentIndex(), 0);
}

TEST_F(TwoMonitors, EscapeOnTheSecondScreenAndTheCommandAgainBringItBack)
{
    openOnSecondMonitor();
    ASSERT_TRUE(window_->videoWall().isOnTwoMonitors());
    QTest::keyClick(window_->fullScreenDlg(), Qt::Key_Escape);
    EXPECT_FALSE(window_->videoWall().isOnTwoMonitors());
    EXPECT_TRUE(pageIsHome());

    openOnSecondMonitor();
    ASSERT_TRUE(window_->videoWall().isOnTwoMonitors());
    window_->OpenTwoMonitorShow(); // no question on the way back
    EXPECT_FALSE(window_->videoWall().isOnTwoMonitors());
    EXPECT_TRUE(pageIsHome());
}

TEST_F(TwoMonitors, DecliningTheQuestionLeavesThePage)
{
    ModalWatcher watcher(QStringLiteral("否"));
    window_->OpenTwoMonitorShow();
    EXPECT_FALSE(window_->videoWall().isOnTwoMonitors());
    EXPECT_TRUE(pageIsHome());
}

// Asked for while the whole page or one tile is full screen: the full
// screen ends and the page goes to the second screen.
TEST_F(TwoMonitors, FullScreenEndsBeforeThePageGoesToTheSecondScreen)
{
    const struct {
        const char *name;
        std::function<void(MainWindow *)> enter;
    } rows[] = {
        {"whole page", [](MainWindow *window) { window->FP_FullScreen(); }},
        {"one tile", [](MainWindow *window) { window->EnterOneVideoMax(window->videoWindow(0)); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.enter(window_.get());
        ASSERT_TRUE(zembrica->meeting().isFullVideo || window_->videoWall().isOneTileMaximized());
        openOnSecondMonitor();
        EXPECT_TRUE(window_->videoWall().isOnTwoMonitors());
        EXPECT_FALSE(zembrica->meeting().isFullVideo);
        EXPECT_FALSE(window_->videoWall().isOneTileMaximized());
        EXPECT_EQ(window_->videoPage()->parentWidget(), window_->fullScreenDlg());
        EXPECT_EQ(window_->videoWindow(0)->parentWidget(), window_->videoPage()) << "the tile is back on its page";
        window_->OpenTwoMonitorShow();
        EXPECT_FALSE(window_->videoWall().isOnTwoMonitors());
        EXPECT_TRUE(pageIsHome());
    }
}

} // namespace
