// The meeting window's side of a lost connection: the notice and the
// status label, the wait, the new login with the same name, password and
// role, and 8 s after the server took the client back, the streams the user
// watched and heard selected again. The connection itself, the login and
// entering the same room again are the session's.
#include "mainwindow.h"

#include "gbktext.h"
#include "wire.h"
#include "zembrica.h"

#include <QLabel>
#include <QTimer>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {
constexpr std::chrono::milliseconds kRestoreDelay{8000};

QTimer *makeSingleShot(QObject *parent, void (MainWindow::*slot)(), MainWindow *window)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, window, slot);
    return timer;
}
} // namespace

void MainWindow::ReConnectServer()
{
    if (isShutDown_)
        return;
    const std::optional<std::chrono::seconds> wait = reconnectSchedule_.lost();
    if (!wait)
        return; // an attempt already waits: it answers this loss too
    if (!reconnectTimer_) {
        reconnectTimer_ = makeSingleShot(this, &MainWindow::ReStartConnectServer, this);
        restoreTimer_ = makeSingleShot(this, &MainWindow::ReStartSetting, this);
    }
    // Streams are selected again only on a connection that holds.
    restoreTimer_->stop();
    zembrica->ShowMessage(QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接"));
    statusLabel(3)->setText(QStringLiteral("未连接"));
    reconnectTimer_->start(*wait);
}

void MainWindow::ReStartConnectServer()
{
    if (isShutDown_)
        return;
    // The lost connection's threads end a moment after the loss; a login
    // started before that would be swallowed by the ending chain.
    if (zembrica->running() && !zembrica->connected()) {
        reconnectTimer_->start(reconnectSchedule_.stillEnding());
        return;
    }
    reconnectSchedule_.attemptStarted();
    const QString role = zembrica->chairman ? QStringLiteral("1") : QStringLiteral("0");
    zembrica->clearUserList();
    zembrica->reconnecting = 1;
    // The password is the session's current one: a change made in the
    // meeting has replaced the one typed at login.
    zembrica->interfaceSetEnv(zembrica->serverAddress(), zembrica->serverPort(), zembrica->ownNameUnicode(),
                              zembrica->loginPassword, role);
}

void MainWindow::onReconnected()
{
    if (isShutDown_)
        return;
    statusLabel(3)->setText(QStringLiteral("已连接"));
    reconnectSchedule_.reconnected();
    if (!restoreTimer_)
        restoreTimer_ = makeSingleShot(this, &MainWindow::ReStartSetting, this);
    restoreTimer_->start(kRestoreDelay);
}

void MainWindow::ReStartSetting()
{
    if (isShutDown_)
        return;
    reconnectSchedule_.restored();
    zembrica->postToMainWindow(ZEvent::UserListChanged);
    // Audio, then documents, then screens, as the play lists hold them.
    zembrica->selectPlayer();
    // Then the video of every user shown in a window; a user shown in two
    // windows is asked for once. The selections go out after the lock.
    std::vector<std::string> watched;
    {
        std::shared_lock<std::shared_mutex> lock(zembrica->decoderMapLock);
        for (const auto &binding : zembrica->nameToDecoder) {
            if (watched.empty() || watched.back() != binding.first)
                watched.push_back(binding.first);
        }
    }
    for (const std::string &name : watched) {
        char field[Wire::kNameSize];
        GbkText::writeFieldBytes(field, Wire::kNameSize, QByteArray::fromStdString(name));
        zembrica->selectPlayer(field, Wire::KindVideo);
    }
}

ReconnectSchedule::State MainWindow::reconnectState() const
{
    return reconnectSchedule_.state();
}
