// The meeting window's side of a lost connection (see the header).
#include "reconnectioncontroller.h"

#include <QLabel>
#include <QTimer>

namespace {
QTimer *makeSingleShot(ReconnectionController *controller, void (ReconnectionController::*step)())
{
    auto *timer = new QTimer(controller);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, controller, step);
    return timer;
}
} // namespace

ReconnectionController::ReconnectionController(QLabel &connectionLabel, Session session, QObject *parent)
    : QObject(parent),
      connectionLabel_(connectionLabel),
      session_(std::move(session)),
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
    session_.notice(ReconnectSchedule::lostNotice());
    connectionLabel_.setText(QStringLiteral("未连接"));
    loginTimer_->start(*wait);
}

void ReconnectionController::startLogin()
{
    if (stopped_)
        return;
    // The lost connection's threads end a moment after the loss; a login
    // started before that would be swallowed by the ending chain.
    if (session_.ending()) {
        loginTimer_->start(schedule_.stillEnding());
        return;
    }
    schedule_.attemptStarted();
    session_.logInAgain();
}

void ReconnectionController::reconnected()
{
    if (stopped_)
        return;
    connectionLabel_.setText(QStringLiteral("已连接"));
    schedule_.reconnected();
    restoreTimer_->start(ReconnectSchedule::kRestoreWait);
}

void ReconnectionController::restoreStreams()
{
    if (stopped_)
        return;
    schedule_.restored();
    session_.restoreStreams();
}

void ReconnectionController::showConnectionState()
{
    connectionLabel_.setText(session_.connected() ? QStringLiteral("已连接") : QStringLiteral("未连接"));
}

void ReconnectionController::stop()
{
    stopped_ = true;
    loginTimer_->stop();
    restoreTimer_->stop();
}
