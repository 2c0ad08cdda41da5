// Enlarging what the user watches: the whole video page or one tile full
// screen (in the full-screen host), the screen page without the docks, the
// video page on a second monitor; and the chairman's split-screen sync, in
// which his video page goes to the room as his screen share.
#include "videowall.h"

#include "config.h"
#include "fullscreendlg.h"
#include "meetingstate.h"
#include "questionbox.h"
#include "videobindings.h"
#include "videowallsession.h"
#include "wire.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTabWidget>

namespace {

constexpr int kDocumentPage = 2;

const char kSplitScreenOnNotice[] =
    "提示：已启用分屏屏幕共享方式，该方式分屏视频通过屏幕共享传输，请一直打开分屏图像";

} // namespace

// ---------------------------------------------------------------------------
// Whole page and one tile

void VideoWall::FP_FullScreen()
{
    if (isTwoMonitor_)
        return;
    if (meeting_.isFullVideo) {
        fullScreenDlg_->moveNormal();
        meeting_.isFullVideo = false;
        return;
    }
    // The flag follows what happened: a page the host could not take stays.
    if (!fullScreenDlg_->moveFullScreen(&videoPage_))
        return;
    meeting_.isFullVideo = true;
    if (tabs_.currentIndex() != 0)
        tabs_.setCurrentIndex(0);
    const char everybody[Wire::kNameSize] = {};
    session_->SendChairmanInterfaceSelUserData(everybody);
}

void VideoWall::EnterOneVideoMax(QWidget *widget)
{
    if (fullScreenDlg_->moveFullScreen(widget))
        isOneVideoMax_ = true;
}

void VideoWall::toggleMovieFullScreen(QWidget *picture)
{
    if (meeting_.isFullVideo) {
        fullScreenDlg_->moveNormal();
        meeting_.isFullVideo = false;
        return;
    }
    if (fullScreenDlg_->moveFullScreen(picture))
        meeting_.isFullVideo = true;
}

bool VideoWall::isMovieFullScreen() const
{
    return meeting_.isFullVideo;
}

void VideoWall::fullScreen_video()
{
    const int window = meeting_.windowIndexOf(selVideoWinId_);
    if (window >= 0)
        EnterOneVideoMax(windows_.window(window));
}

void VideoWall::giveBackAll()
{
    fullScreenDlg_->moveNormal();
    fullScreenDlg_->moveNormalTwoMonitor();
}

// ---------------------------------------------------------------------------
// The screen page without the docks

void VideoWall::FullScreen_Screen()
{
    hooks_.showDocks(false);
    isHideDock_ = true;
}

void VideoWall::OpenFullScreen_Screen()
{
    if (isHideDock_)
        ReturnToNoMax();
    else
        FullScreen_Screen();
}

void VideoWall::ReturnToNoMax()
{
    // No display thread draws while the docks come back and the pages shrink.
    const LayoutWriteLocker layout = bindings_.holdLayoutForChange();
    hooks_.showDocks(true);
    tabs_.show();
    isHideDock_ = false;
}

// ---------------------------------------------------------------------------
// Keyboard

void VideoWall::EnterkeyEscape()
{
    if (meeting_.isFullVideo) {
        fullScreenDlg_->moveNormal();
        meeting_.isFullVideo = false;
    } else if (isOneVideoMax_) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax_ = false;
    } else if (isHideDock_) {
        ReturnToNoMax();
    }
}

void VideoWall::onHostEscape()
{
    // Escape in the host leaves every state it holds, in this order.
    if (isTwoMonitor_)
        leaveTwoMonitors();
    leaveFullScreen();
}

void VideoWall::leaveFullScreen()
{
    if (meeting_.isFullVideo) {
        fullScreenDlg_->moveNormal();
        meeting_.isFullVideo = false;
    }
    if (isOneVideoMax_) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax_ = false;
    }
}

// ---------------------------------------------------------------------------
// Two monitors

void VideoWall::leaveTwoMonitors()
{
    fullScreenDlg_->moveNormalTwoMonitor();
    isTwoMonitor_ = false;
    tabs_.setCurrentIndex(0);
    tabs_.repaint();
}

void VideoWall::OpenTwoMonitorShow()
{
    if (QGuiApplication::screens().size() < 2) {
        hooks_.showInformation(QStringLiteral("检测到接入的显示器只有1台不能进行双屏显示"));
        return;
    }
    if (isTwoMonitor_) {
        leaveTwoMonitors();
        return;
    }
    if (!hooks_.askYesNo(QStringLiteral("双屏显示"),
                         QStringLiteral("当设置为双屏幕显示布局后，系统将会议操作区和视频区分别显示在两个显示设备上，这种显示方式的实"
                                        "现需要支持双屏显示的显示卡和两台独立的显示设备（显示器、投影仪或电视机等）。是否需要设置双屏"
                                        "幕显示？")))
        return;
    // The host shows one widget at a time: a page or tile shown full screen
    // comes back first, and then the page goes to the second screen.
    leaveFullScreen();
    // Only a page that really went to the second screen changes the mode;
    // otherwise the page stays where it is, with nothing hidden.
    if (!fullScreenDlg_->moveFullScreenTwoMonitor(&videoPage_))
        return;
    isTwoMonitor_ = true;
    tabs_.setCurrentIndex(kDocumentPage);
}

// ---------------------------------------------------------------------------
// Split-screen sync

void VideoWall::OpenFPScreen()
{
    if (meeting_.isFPScreen) {
        meeting_.isFPScreen = false;
        switchSplitScreenOff();
    } else {
        if (!askQuestion(&window_, QStringLiteral("提示"),
                         QStringLiteral("该功能把分屏的视频通过屏幕方式传到观众，观众看的分屏和主席看到保持同步（大大减少多分屏视频带"
                                        "来的视频叠加的带宽），原来的视频同步方式取消，并打开主席控制模式，如果取消该功能后恢复视频同"
                                        "步方式"),
                         QStringLiteral("确定"), QStringLiteral("取消")))
            return;
        meeting_.isFPScreen = true;
        switchSplitScreenOn(true);
    }
    session_->userListChanged();
}

void VideoWall::AutoOpenFPScreen()
{
    // Switched on by hand meanwhile: nothing more to do.
    if (!session_->isChairman() || meeting_.isFPScreen)
        return;
    meeting_.isFPScreen = true;
    switchSplitScreenOn(false);
    session_->userListChanged();
}

void VideoWall::switchSplitScreenOn(bool storeSetting)
{
    const Wire::NameField own = session_->ownName();
    const char everybody[Wire::kNameSize] = {};
    session_->CloseAllVideo();
    hooks_.grabWholeDesktop(false);
    session_->setScreenSending(true);
    session_->AddScreenPlay(own.data());
    session_->newSelectPlay(Wire::KindScreen);
    session_->SendChairmanFPInterfaceSel(everybody, 1);
    if (session_->isChairman())
        session_->SendChairmanSelUserData(own.data(), 4, 1, Wire::kNoWindow);
    // Set by hand, the setting is stored and the room told to close its
    // videos first; at start-up the mode message goes first.
    if (storeSetting) {
        session_->SendDeleteAllVideo(0, own.data());
        Config().set(ConfigKeys::isFPSend, 1);
        session_->SendFPScreenMode(true);
    } else {
        session_->SendFPScreenMode(true);
        session_->SendDeleteAllVideo(0, own.data());
    }
    session_->showNotice(QString::fromUtf8(kSplitScreenOnNotice));
}

void VideoWall::switchSplitScreenOff()
{
    const Wire::NameField own = session_->ownName();
    const char everybody[Wire::kNameSize] = {};
    session_->CloseAllVideo();
    session_->DeleteScreenPlay(own.data());
    session_->unSelectPlayer(own.data(), Wire::KindScreen);
    session_->newSelectPlay(Wire::KindScreen);
    session_->SendChairmanFPInterfaceSel(everybody, 0);
    if (session_->isChairman())
        session_->SendChairmanSelUserData(own.data(), 4, 0, Wire::kNoWindow);
    session_->setScreenSending(false);
    screenHost_.label->clear();
    Config().set(ConfigKeys::isFPSend, 0);
    session_->SendFPScreenMode(false);
    hooks_.grabWholeDesktop(true);
    session_->showNotice(QStringLiteral("提示：已关闭分屏屏幕共享方式,并同时关闭所有切换的视频"));
}
