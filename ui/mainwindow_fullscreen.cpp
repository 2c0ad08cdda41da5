// Enlarging what the user watches: the whole video page or one tile full
// screen (in the full-screen host), the screen page without the docks, the
// video page on a second monitor; and the chairman's split-screen sync, in
// which his video page goes to the room as his screen share.
#include "mainwindow.h"

#include "config.h"
#include "ffmpeglink.h"
#include "fullscreendlg.h"
#include "layoutlock.h"
#include "questionbox.h"
#include "screencap.h"
#include "wire.h"
#include "zembrica.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kDocumentPage = 2;

const char kSplitScreenOnNotice[] =
    "提示：已启用分屏屏幕共享方式，该方式分屏视频通过屏幕共享传输，请一直打开分屏图像";

} // namespace

// ---------------------------------------------------------------------------
// Whole page and one tile

void MainWindow::FP_FullScreen()
{
    if (isTwoMonitor)
        return;
    if (session_.meeting.isFullVideo) {
        fullScreenDlg_->moveNormal();
        session_.meeting.isFullVideo = false;
        return;
    }
    // The flag follows what happened: a page the host could not take stays.
    if (!fullScreenDlg_->moveFullScreen(videoPage_))
        return;
    session_.meeting.isFullVideo = true;
    if (tabWidget_->currentIndex() != 0)
        tabWidget_->setCurrentIndex(0);
    const char everybody[Wire::kNameSize] = {};
    session_.SendChairmanInterfaceSelUserData(everybody);
}

void MainWindow::EnterOneVideoMax(QWidget *widget)
{
    if (fullScreenDlg_->moveFullScreen(widget))
        isOneVideoMax = true;
}

void MainWindow::toggleMovieFullScreen(QWidget *picture)
{
    if (session_.meeting.isFullVideo) {
        fullScreenDlg_->moveNormal();
        session_.meeting.isFullVideo = false;
        return;
    }
    if (fullScreenDlg_->moveFullScreen(picture))
        session_.meeting.isFullVideo = true;
}

bool MainWindow::isMovieFullScreen() const
{
    return session_.meeting.isFullVideo;
}

void MainWindow::fullScreen_video()
{
    const int window = session_.meeting.windowIndexOf(selVideoWinId);
    if (window >= 0)
        EnterOneVideoMax(videoWindow(window));
}

// ---------------------------------------------------------------------------
// The screen page without the docks

void MainWindow::FullScreen_Screen()
{
    for (QDockWidget *dock : {localVideoDock_, userListDock_, textDock_, userControlDock_})
        dock->hide();
    isHideDock = true;
}

void MainWindow::OpenFullScreen_Screen()
{
    if (isHideDock)
        ReturnToNoMax();
    else
        FullScreen_Screen();
}

void MainWindow::ReturnToNoMax()
{
    // No display thread draws while the docks come back and the pages shrink.
    const LayoutWriteLocker layout = session_.videoBindings().holdLayoutForChange();
    menuBar()->show();
    for (QDockWidget *dock : {localVideoDock_, userListDock_, textDock_, userControlDock_})
        dock->show();
    tabWidget_->show();
    isHideDock = false;
}

// ---------------------------------------------------------------------------
// Keyboard

void MainWindow::EnterkeyEscape()
{
    if (session_.meeting.isFullVideo) {
        fullScreenDlg_->moveNormal();
        session_.meeting.isFullVideo = false;
    } else if (isOneVideoMax) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax = false;
    } else if (isHideDock) {
        ReturnToNoMax();
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        EnterkeyEscape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onClickSend();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::onHostEscape()
{
    // Escape in the host leaves every state it holds, in this order.
    if (isTwoMonitor)
        leaveTwoMonitors();
    leaveFullScreen();
}

void MainWindow::leaveFullScreen()
{
    if (session_.meeting.isFullVideo) {
        fullScreenDlg_->moveNormal();
        session_.meeting.isFullVideo = false;
    }
    if (isOneVideoMax) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax = false;
    }
}

// ---------------------------------------------------------------------------
// Two monitors

void MainWindow::leaveTwoMonitors()
{
    fullScreenDlg_->moveNormalTwoMonitor();
    isTwoMonitor = 0;
    tabWidget_->setCurrentIndex(0);
    tabWidget_->repaint();
}

void MainWindow::OpenTwoMonitorShow()
{
    if (QGuiApplication::screens().size() < 2) {
        showInformation(QStringLiteral("检测到接入的显示器只有1台不能进行双屏显示"));
        return;
    }
    if (isTwoMonitor) {
        leaveTwoMonitors();
        return;
    }
    if (!askYesNo(QStringLiteral("双屏显示"),
                  QStringLiteral("当设置为双屏幕显示布局后，系统将会议操作区和视频区分别显示在两个显示设备上，这种显示方式的实"
                                 "现需要支持双屏显示的显示卡和两台独立的显示设备（显示器、投影仪或电视机等）。是否需要设置双屏"
                                 "幕显示？")))
        return;
    // The host shows one widget at a time: a page or tile shown full screen
    // comes back first, and then the page goes to the second screen.
    leaveFullScreen();
    // Only a page that really went to the second screen changes the mode;
    // otherwise the page stays where it is, with nothing hidden.
    if (!fullScreenDlg_->moveFullScreenTwoMonitor(videoPage_))
        return;
    isTwoMonitor = 1;
    tabWidget_->setCurrentIndex(kDocumentPage);
}

// ---------------------------------------------------------------------------
// Split-screen sync

void MainWindow::OpenFPScreen()
{
    if (session_.meeting.isFPScreen) {
        session_.meeting.isFPScreen = false;
        switchSplitScreenOff();
    } else {
        if (!askQuestion(this, QStringLiteral("提示"),
                         QStringLiteral("该功能把分屏的视频通过屏幕方式传到观众，观众看的分屏和主席看到保持同步（大大减少多分屏视频带"
                                        "来的视频叠加的带宽），原来的视频同步方式取消，并打开主席控制模式，如果取消该功能后恢复视频同"
                                        "步方式"),
                         QStringLiteral("确定"), QStringLiteral("取消")))
            return;
        session_.meeting.isFPScreen = true;
        switchSplitScreenOn(true);
    }
    session_.postToMainWindow(ZEvent::UserListChanged);
}

void MainWindow::AutoOpenFPScreen()
{
    // Switched on by hand meanwhile: nothing more to do.
    if (!session_.chairman || session_.meeting.isFPScreen)
        return;
    session_.meeting.isFPScreen = true;
    switchSplitScreenOn(false);
    session_.postToMainWindow(ZEvent::UserListChanged);
}

void MainWindow::switchSplitScreenOn(bool storeSetting)
{
    const Wire::NameField own = session_.ownName();
    const char everybody[Wire::kNameSize] = {};
    session_.CloseAllVideo();
    screenGrabber_->setWholeDesktop(false);
    if (session_.screenLink)
        session_.screenLink->sendScreen = 1;
    session_.AddScreenPlay(own.data());
    session_.newSelectPlay(Wire::KindScreen);
    session_.SendChairmanFPInterfaceSel(everybody, 1);
    if (session_.chairman)
        session_.SendChairmanSelUserData(own.data(), 4, 1, Wire::kNoWindow);
    // Set by hand, the setting is stored and the room told to close its
    // videos first; at start-up the mode message goes first.
    if (storeSetting) {
        session_.SendDeleteAllVideo(0, own.data());
        Config().Set(QStringLiteral("isFPSend"), 1);
        session_.SendFPScreenMode(true);
    } else {
        session_.SendFPScreenMode(true);
        session_.SendDeleteAllVideo(0, own.data());
    }
    session_.ShowMessage(QString::fromUtf8(kSplitScreenOnNotice));
}

void MainWindow::switchSplitScreenOff()
{
    const Wire::NameField own = session_.ownName();
    const char everybody[Wire::kNameSize] = {};
    session_.CloseAllVideo();
    session_.DeleteScreenPlay(own.data());
    session_.unSelectPlayer(own.data(), Wire::KindScreen);
    session_.newSelectPlay(Wire::KindScreen);
    session_.SendChairmanFPInterfaceSel(everybody, 0);
    if (session_.chairman)
        session_.SendChairmanSelUserData(own.data(), 4, 0, Wire::kNoWindow);
    if (session_.screenLink)
        session_.screenLink->sendScreen = 0;
    screenShareLabel()->clear();
    Config().Set(QStringLiteral("isFPSend"), 0);
    session_.SendFPScreenMode(false);
    screenGrabber_->setWholeDesktop(true);
    session_.ShowMessage(QStringLiteral("提示：已关闭分屏屏幕共享方式,并同时关闭所有切换的视频"));
}
