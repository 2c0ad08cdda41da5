/*
 * Tracks where a reconnection stands and tells the caller how long to wait; it starts no timer
 * itself.
 */
#include "reconnectschedule.h"

std::optional<std::chrono::seconds> ReconnectSchedule::lost()
{
    // A loss in any other state, Restoring included, starts a new wait.
    if (state_ == State::Waiting)
        return std::nullopt;
    state_ = State::Waiting;
    return kWait;
}

void ReconnectSchedule::attemptStarted()
{
    state_ = State::Connecting;
}

std::chrono::seconds ReconnectSchedule::stillEnding()
{
    state_ = State::Waiting;
    return kEndingWait;
}

void ReconnectSchedule::reconnected()
{
    state_ = State::Restoring;
}

void ReconnectSchedule::restored()
{
    state_ = State::Connected;
}

QString ReconnectSchedule::lostNotice()
{
    return QStringLiteral("已经断开MCU服务器的连接,%1秒后重新连接").arg(kWait.count());
}

QString ReconnectSchedule::reconnectedNotice()
{
    return QStringLiteral("已经重新连接到MCU服务器，%1秒钟后重新恢复所切的音视频等操作 ").arg(kRestoreWait.count());
}
