// The screen-sharing bar the window shows while the server lets the own
// screen be sent, and what its "关闭共享" does.
#include "mainwindow.h"

#include "AutoHideWidget.h"
#include "ffmpeglink.h"
#include "wire.h"
#include "zembrica.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>

void MainWindow::showScreenShareBar()
{
    // One bar at a time: a second permission only shows it again.
    if (!screenShareBar_) {
        AutoHideWidget::Commands commands;
        if (canOpen(Opener::ScreenSetting))
            commands.openScreenSettings = [this] { OpenScreenSettting(); };
        commands.stopSharing = [this] { stopOwnScreenShare(); };
        commands.openScreenPen = [this] { OpenDrawScreen(); };
        commands.releaseAnnotation = [this] { releaseAnnotation(); };
        screenShareBar_ = new AutoHideWidget(std::move(commands));
        screenShareBar_->setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    }
    screenShareBar_->show();
}

void MainWindow::closeScreenShareBar()
{
    if (!screenShareBar_)
        return;
    screenShareBar_->CloseWidget();
    // The next permission makes a new one.
    screenShareBar_->deleteLater();
    screenShareBar_ = nullptr;
}

void MainWindow::stopOwnScreenShare()
{
    const Wire::NameField own = session_.ownName();
    session_.DeleteScreenPlay(own.data());
    session_.unSelectPlayer(own.data(), Wire::KindScreen);
    session_.newSelectPlay(Wire::KindScreen);
    // Kind 4 is the screen in the chairman's numbering; 255: no window.
    session_.SendChairmanSelUserData(own.data(), 4, 0, Wire::kNoWindow);
    // The grabber stops at once, before the server's answer closes the bar.
    session_.mediaChannels().screenLink().sendScreen = 0;
    screenShareLabel()->setPixmap(QPixmap());
    session_.postToMainWindow(ZEvent::UserListChanged);
}

AutoHideWidget *MainWindow::screenShareBar() const
{
    return screenShareBar_;
}
