#include "reconnectschedule.h"

#include <algorithm>

std::optional<std::chrono::seconds> ReconnectSchedule::lost()
{
    switch (state_) {
    case State::Waiting:
        return std::nullopt;
    case State::Connected:
        failedAttempts_ = 0;
        break;
    case State::Connecting:
    case State::Restoring:
        ++failedAttempts_;
        break;
    }
    state_ = State::Waiting;
    // 8, 16, 32, 64, 64... seconds; the shift stops growing at the limit.
    const int doublings = std::min(failedAttempts_, 3);
    return std::min(kFirstWait * (1 << doublings), kLongestWait);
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
    failedAttempts_ = 0;
}
