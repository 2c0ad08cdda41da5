#include "reconnectschedule.h"

std::optional<std::chrono::seconds> ReconnectSchedule::lost()
{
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
