// Closing the meeting window: its question, then the end of the meeting
// for this client, whichever road leads there (the close button, the tray
// icon's "退出", or a signal that ends the program): the floating bars and
// the tray icon go, every other window closes and the program's event loop
// ends; the program's shutdown sequence (main) does the rest in its one
// order. And the tray icon that offers the window and the way out, and
// the reconnection's commands (ReconnectionController carries them out).
#include "mainwindow.h"

#include "AutoHideWidget.h"
#include "gbktext.h"
#include "livecaptions.h"
#include "localrecording.h"
#include "officeplugin.h"
#include "wpscontrol.h"
#include "toolbarwnd.h"
#include "wire.h"
#include "zembrica.h"
#include "customevents.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplashScreen>
#include <QSystemTrayIcon>

#include <mutex>
#include <string>
#include <vector>

void MainWindow::SetTray()
{
    // Only where the desktop has a tray to show it in.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/Zembrica.ico")), this);
    trayIcon_->setToolTip(QStringLiteral("Zembrica多媒体视频会议系统"));
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("窗口最大化"), this, &MainWindow::OpenMainWindows);
    menu->addAction(QStringLiteral("退出"), this, &MainWindow::CloseMainWindows);
    trayIcon_->setContextMenu(menu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &MainWindow::on_activatedSysTrayIcon);
    trayIcon_->show();
}

void MainWindow::OpenMainWindows()
{
    session_.postToMainWindow(ZEvent::BringForward);
}

void MainWindow::CloseMainWindows()
{
    // The same road as the close button: asked, and a running sign-in
    // uploaded before the connection closes.
    close();
}

void MainWindow::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        session_.postToMainWindow(ZEvent::BringForward);
}

bool MainWindow::askToClose()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否关闭Zembrica多媒体视频会议系统"),
                    QMessageBox::NoButton);
    QPushButton *yes = box.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (isShutDown_ || meetingEnded_) {
        event->accept();
        return;
    }
    // The office asks about its changed documents (its own question) while
    // the user is there to answer; the shutdown sequence asks nobody.
    const bool confirmed = askToClose() && (!wpsControl || closeOfficeDocuments());
    // A signal may have ended the meeting while a question was open.
    if (!confirmed && !meetingEnded_) {
        event->ignore();
        return;
    }
    endMeeting();
    event->accept();
}

void MainWindow::closeWithoutQuestion()
{
    endMeeting();
    // Not through close() alone: while the question is open the window is
    // already closing and close() would do nothing.
    hide();
    close();
}

void MainWindow::endMeeting()
{
    if (meetingEnded_ || isShutDown_)
        return;
    meetingEnded_ = true;
    closeBars();
    delete trayIcon_;
    trayIcon_ = nullptr;
    closeOtherWindows();
    // The owner ends the event loop; the shutdown sequence runs after it.
    emit meetingEnded();
}

void MainWindow::closeCameras()
{
    // The network camera first; the V4L2 camera was never opened in the
    // test-video mode and is left alone then.
    if (cameras_.closeNetworkCamera)
        cameras_.closeNetworkCamera();
    if (!isTestVideo && cameras_.closeCamera)
        cameras_.closeCamera();
}

void MainWindow::closeBars()
{
    // Each bar only when it was ever made.
    screenBar_->close();
    recording_->closeBar();
}

void MainWindow::releaseFloatingWindows()
{
    captions_->release();
    recording_->release();
    screenBar_->release();
    delete toolbarWnd_.data();
    // A window that goes before its splash ended takes the splash with it.
    delete splash_;
    splash_ = nullptr;
}

void MainWindow::closeOtherWindows()
{
    // Windows without a parent (tool bars, the vote and administration
    // windows, boxes) would keep the event loop running after this one
    // closed. Each is closed by its own close event.
    QList<QPointer<QWidget>> others;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            others << window;
    }
    for (const QPointer<QWidget> &window : others) {
        if (window)
            window->close();
    }
    // The splash was among them; it deletes itself.
    splash_ = nullptr;
}

void MainWindow::ReConnectServer()
{
    reconnection_->connectionLost();
}

void MainWindow::ReStartConnectServer()
{
    reconnection_->startLogin();
}

void MainWindow::ReStartSetting()
{
    reconnection_->restoreStreams();
}

ReconnectionController::Session MainWindow::reconnectionSession()
{
    ReconnectionController::Session road;
    road.notice = [&session = session_](const QString &text) { session.ShowMessage(text); };
    road.connected = [&session = session_] { return session.connected(); };
    road.ending = [&session = session_] { return session.running() && !session.connected(); };
    road.logInAgain = [&session = session_] {
        const QString role = session.roomState().chairman ? QStringLiteral("1") : QStringLiteral("0");
        session.clearUserList();
        session.roomState().reconnecting = 1;
        // The password is the session's current one: a change made in the
        // meeting has replaced the one typed at login.
        session.interfaceSetEnv(session.serverAddress(), session.serverPort(), session.ownNameUnicode(),
                                session.loginPassword(), role);
    };
    road.restoreStreams = [&session = session_] {
        session.postToMainWindow(ZEvent::UserListChanged);
        // Audio, then documents, then screens, as the play lists hold them.
        session.selectPlayer();
        // Then the video of every user shown in a window; a user shown in two
        // windows is asked for once.
        for (const QByteArray &name : session.videoBindings().watchedUsers()) {
            char field[Wire::kNameSize];
            GbkText::writeFieldBytes(field, Wire::kNameSize, name);
            session.selectPlayer(field, Wire::KindVideo);
        }
    };
    return road;
}
