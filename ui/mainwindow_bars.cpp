// The window's side of the screen-sharing bar (ScreenShareBar shows it):
// the bar's commands, and what its "关闭共享" does.
#include "mainwindow.h"

#include "ffmpeglink.h"
#include "screensharebar.h"
#include "wire.h"
#include "zembrica.h"
#include "customevents.h"

#include <QLabel>
#include <QPixmap>

AutoHideWidget::Commands MainWindow::screenShareBarCommands()
{
    AutoHideWidget::Commands commands;
    if (canOpen(Opener::ScreenSetting))
        commands.openScreenSettings = [this] { OpenScreenSettting(); };
    commands.stopSharing = [this] { stopOwnScreenShare(); };
    commands.openScreenPen = [this] { OpenDrawScreen(); };
    commands.releaseAnnotation = [this] { releaseAnnotation(); };
    return commands;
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
    return screenBar_->bar();
}
