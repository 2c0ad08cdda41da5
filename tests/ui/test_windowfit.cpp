// The meeting window on an ordinary 1366x768 desktop, an X server of the
// test's own: every layout fits the screen, and no picture sets the size of
// its window. Skipped where Xvfb is not installed. Leaves pictures for a
// person to look at in its working folder: "window_25tiles.png" (the
// window in the 25-tile layout), "userlist.png" (the user list dock) and
// "fullscreen.png" (the video page full screen), "statusbar_1366.png" and
// "statusbar_797.png" (the window at those widths).
#include "fullscreendlg.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "privatexserver.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

// Before the application object exists.
const PrivateXServer xserver({"1366x768x24"});

struct LayoutCase {
    const char *name;
    void (MainWindow::*open)();
};

class WindowFit : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override
    {
        if (!xserver.running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folders_.isValid());
        window_ = makePublishedWindow();
        window_->FinishSplash();
    }

    // Whether a widget lies wholly inside the window.
    bool inside(QWidget *widget) const
    {
        const QRect area(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
        return window_->rect().contains(area);
    }

    TestFolders folders_;
    std::unique_ptr<MainWindow> window_;
};

TEST_P(WindowFit, LayoutFitsTheDesktop)
{
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(desktop.size(), QSize(1366, 768));
    // Maximised, as a window manager would place it.
    window_->setGeometry(desktop);
    (window_.get()->*GetParam().open)();
    QCoreApplication::processEvents();
    EXPECT_LE(window_->minimumSizeHint().width(), desktop.width());
    EXPECT_LE(window_->minimumSizeHint().height(), desktop.height());
    EXPECT_EQ(window_->size(), desktop.size()) << "the layout changed the window's size";
    // What sits at the window's edges stays on the screen.
    EXPECT_TRUE(inside(window_->meetingStatus().label(MeetingStatusBar::Field::Loss))) << "the last status label is cut off";
    EXPECT_TRUE(inside(window_->statusBar()));
    for (QPushButton *button : window_->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("发送")) {
            EXPECT_TRUE(inside(button)) << "the send button is off the window";
        }
    }
    // Every tile of the layout is inside the window, with some room to show video.
    for (int i = 0; i < MeetingState::kWallTileCount; ++i) {
        QLabel *tile = window_->videoWindow(i);
        if (tile->isHidden())
            continue;
        EXPECT_TRUE(inside(tile)) << tile->objectName().toStdString();
        EXPECT_GE(tile->width(), 100) << tile->objectName().toStdString();
        EXPECT_GE(tile->height(), 80) << tile->objectName().toStdString();
    }
}

TEST_P(WindowFit, ReturningToFourTilesLeavesNoLargerWindow)
{
    // The window at its own size, as without a window manager.
    window_->OpenFourVideo();
    QCoreApplication::processEvents();
    const QSize fourTiles = window_->size();
    (window_.get()->*GetParam().open)();
    QCoreApplication::processEvents();
    EXPECT_LE(window_->width(), 1366);
    EXPECT_LE(window_->height(), 768);
    window_->OpenFourVideo();
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->size(), fourTiles);
}

INSTANTIATE_TEST_SUITE_P(
    AllLayouts, WindowFit,
    ::testing::Values(LayoutCase{"One", &MainWindow::OpenOneVideo}, LayoutCase{"Two", &MainWindow::OpenTwoVideo},
                      LayoutCase{"Four", &MainWindow::OpenFourVideo}, LayoutCase{"Six", &MainWindow::OpenSixVideo},
                      LayoutCase{"Eight", &MainWindow::OpenEightVideo}, LayoutCase{"Nine", &MainWindow::OpenNineVideo},
                      LayoutCase{"Twelve", &MainWindow::OpenTwelveVideo},
                      LayoutCase{"Sixteen", &MainWindow::OpenSixteenVideo},
                      LayoutCase{"TwentyFive", &MainWindow::OpenTwentyFiveVideo}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// The status bar at the desktop's width and at the window's start size (no
// window manager maximises it): no label is drawn over another or past the
// window's edge, and the labels that show hold their whole text.
struct StatusWidthCase {
    const char *name;
    int width;
    bool allTen; // every label has room
};

class StatusBarWidth : public ::testing::TestWithParam<StatusWidthCase>
{
};

TEST_P(StatusBarWidth, LabelsNeverOverlap)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    TestFolders folders;
    zembrica->setOwnName(QStringLiteral("张三"));
    zembrica->roomState().chairman = 1;
    zembrica->roomState().roomMode = 1;
    auto window = makePublishedWindow();
    window->FinishSplash();
    window->setGeometry(QRect(QPoint(0, 0), QSize(GetParam().width, 768)));
    zembrica->statistics().transfer.videoSendBytes = 120000; // 960kb/s
    zembrica->statistics().transfer.audioReceiveBytes = 4000;
    window->Fbs();
    window->SetUserStatus();
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->width() == GetParam().width; }, 5s));
    QCoreApplication::processEvents();

    int visible = 0;
    int previousRight = -1;
    for (QLabel *label : window->meetingStatus().labels()) {
        if (label->isHidden())
            continue;
        ++visible;
        const std::string name = label->text().toStdString();
        const QRect area(label->mapTo(window.get(), QPoint(0, 0)), label->size());
        EXPECT_GT(area.left(), previousRight) << "label " << name << " lies over the one before";
        EXPECT_LE(area.right(), window->width()) << "label " << name << " goes past the window";
        if (label != window->meetingStatus().label(MeetingStatusBar::Field::Loss) && !label->text().trimmed().isEmpty())
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << "label cuts " << name;
        previousRight = area.right();
    }
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::RoomMode)->text(), QStringLiteral("主席控制模式"));
    if (GetParam().allTen)
        EXPECT_EQ(visible, 10);
    else
        EXPECT_GE(visible, 5) << "the user, the mode, the connection and some counters";
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, 0, 0, GetParam().width, 768)
                    .save(QStringLiteral("statusbar_%1.png").arg(GetParam().width)));
    window.reset();
    zembrica->roomState().roomMode = 0;
}

INSTANTIATE_TEST_SUITE_P(Widths, StatusBarWidth,
                         ::testing::Values(StatusWidthCase{"Desktop", 1366, true},
                                           StatusWidthCase{"StartSize", 797, false}),
                         [](const ::testing::TestParamInfo<StatusWidthCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(WindowPictures, TwentyFiveTilesUserListAndFullScreen)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    TestFolders folders;
    zembrica->setOwnName(QStringLiteral("张三"));
    zembrica->setRoomName(QStringLiteral("第一会议室"));
    zembrica->roomState().chairman = 1;
    auto gbk = [](const char *name) { return GbkText::fromUnicode(QString::fromUtf8(name)); };
    {
        for (const char *name : {"张三", "李四", "王五", "赵六", "100bob"}) {
            CPlayerData user{};
            GbkText::writeField(user.userName, Wire::kNameSize, QString::fromUtf8(name));
            zembrica->roomUserLists().appendUser(user);
        }
    }
    // 张三 chairs and is heard, 李四 is heard and offers no screen, 王五
    // offers no camera, 赵六's document is watched.
    zembrica->AddChairManPlay(gbk("张三").constData());
    zembrica->AddAudioPlay(gbk("张三").constData());
    zembrica->AddAudioPlay(gbk("李四").constData());
    zembrica->playLists().add(NameList::NoScreen, gbk("李四"));
    zembrica->playLists().add(NameList::NoVideo, gbk("王五"));
    zembrica->playLists().add(NameList::Document, gbk("赵六"));

    auto window = makePublishedWindow();
    window->FinishSplash();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->OpenTwentyFiveVideo();
    window->SetTableData();
    zembrica->ShowMessage(QStringLiteral("李四 已经登陆  "));
    zembrica->statistics().transfer.audioSendBytes = 4000;
    zembrica->statistics().transfer.videoReceiveBytes = 60000;
    window->Fbs();
    ASSERT_TRUE(waitFor(
        [&window] {
            const QImage tile = QGuiApplication::primaryScreen()->grabWindow(window->videoWindow(24)->winId()).toImage();
            return window->isVisible() && !tile.isNull() && tile.pixel(tile.width() / 2, tile.height() / 2) != tile.pixel(1, 1);
        },
        5s))
        << "the last tile was never painted";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("window_25tiles.png")));
    EXPECT_TRUE(window->userListDock()->grab().save(QStringLiteral("userlist.png")));

    window->FP_FullScreen();
    ASSERT_TRUE(zembrica->meeting().isFullVideo);
    EXPECT_EQ(window->fullScreenDlg()->geometry(), QGuiApplication::primaryScreen()->geometry());
    // On the screen: its top shows the page's tool bar as the host paints it.
    ASSERT_TRUE(waitFor(
        [&window] {
            const QRect top(0, 0, 400, 40);
            const QImage onScreen = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, top.x(), top.y(), top.width(), top.height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            const QImage painted = window->fullScreenDlg()->grab(top).toImage().convertToFormat(QImage::Format_RGB32);
            return window->fullScreenDlg()->isVisible() && onScreen == painted;
        },
        5s));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("fullscreen.png")));
    window->FP_FullScreen();
    window.reset();
}

} // namespace
