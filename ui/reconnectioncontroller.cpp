// The meeting window's side of a lost connection (see the header).
#include "reconnectioncontroller.h"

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

QTimer *makeSingleShot(ReconnectionController *controller, void (ReconnectionController::*step)())
{
    auto *timer = new QTimer(controller);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, controller, step);
    return timer;
}
} // namespace

ReconnectionController::ReconnectionController(QLabel &connectionLabel, QObject *parent)
    : QObject(parent),
      connectionLabel_(connectionLabel),
      loginTimer_(makeSingleShot(this, &ReconnectionController::startLogin)),
      restoreTimer_(makeSingleShot(this, &ReconnectionController::restoreStreams))
{
}

void ReconnectionController::connectionLost()
{
    if (stopped_)
        return;
    const std::optional<std::chrono::seconds> wait = schedule_.lost();
    if (!wait)
        return; // an attempt already waits: it answers this loss too
    // Streams are selected again only on a connection that holds.
    restoreTimer_->stop();
    zembrica->ShowMessage(QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接"));
    connectionLabel_.setText(QStringLiteral("未连接"));
    loginTimer_->start(*wait);
}

void ReconnectionController::startLogin()
{
    if (stopped_)
        return;
    // The lost connection's threads end a moment after the loss; a login
    // started before that would be swallowed by the ending chain.
    if (zembrica->running() && !zembrica->connected()) {
        loginTimer_->start(schedule_.stillEnding());
        return;
    }
    schedule_.attemptStarted();
    const QString role = zembrica->roomState().chairman ? QStringLiteral("1") : QStringLiteral("0");
    zembrica->clearUserList();
    zembrica->roomState().reconnecting = 1;
    // The password is the session's current one: a change made in the
    // meeting has replaced the one typed at login.
    zembrica->interfaceSetEnv(zembrica->serverAddress(), zembrica->serverPort(), zembrica->ownNameUnicode(),
                              zembrica->loginPassword(), role);
}

void ReconnectionController::reconnected()
{
    if (stopped_)
        return;
    connectionLabel_.setText(QStringLiteral("已连接"));
    schedule_.reconnected();
    restoreTimer_->start(kRestoreDelay);
}

void ReconnectionController::restoreStreams()
{
    if (stopped_)
        return;
    schedule_.restored();
    zembrica->postToMainWindow(ZEvent::UserListChanged);
    // Audio, then documents, then screens, as the play lists hold them.
    zembrica->selectPlayer();
    // Then the video of every user shown in a window; a user shown in two
    // windows is asked for once.
    for (const QByteArray &name : zembrica->videoBindings().watchedUsers()) {
        char field[Wire::kNameSize];
        GbkText::writeFieldBytes(field, Wire::kNameSize, name);
        zembrica->selectPlayer(field, Wire::KindVideo);
    }
}

void ReconnectionController::showConnectionState()
{
    connectionLabel_.setText(zembrica->connected() ? QStringLiteral("已连接") : QStringLiteral("未连接"));
}

void ReconnectionController::stop()
{
    stopped_ = true;
    loginTimer_->stop();
    restoreTimer_->stop();
}
