#pragma once

// When the meeting window logs in again after the connection to the server
// was lost. The first attempt comes 8 s after the loss, as the notice says;
// each attempt that fails doubles the wait, up to a minute, so a server that
// stays away is not hammered; and only one attempt is ever waiting or under
// way, so two losses reported close together never start two logins.
// A reconnection counts as good once the streams were restored on it (8 s
// later); a connection that drops before that goes on backing off.
//
// GUI thread only: the window's events and timers drive it.

#include <chrono>
#include <optional>

class ReconnectSchedule
{
public:
    enum class State { Connected, Waiting, Connecting, Restoring };

    static constexpr std::chrono::seconds kFirstWait{8};
    static constexpr std::chrono::seconds kLongestWait{64};
    // The lost connection's threads were still ending when the wait was over.
    static constexpr std::chrono::seconds kEndingWait{1};

    // The connection was lost or the attempt under way failed (event 1121):
    // how long to wait before the next attempt, or nothing when an attempt
    // is already waiting.
    std::optional<std::chrono::seconds> lost();
    // The wait is over and the login goes out.
    void attemptStarted();
    // The wait is over but the lost connection is still ending: wait again,
    // briefly, without counting a failure.
    std::chrono::seconds stillEnding();
    // The attempt connected (event 1122): the streams are restored later.
    void reconnected();
    // The streams were selected again: the connection is good.
    void restored();

    State state() const { return state_; }
    int failedAttempts() const { return failedAttempts_; }

private:
    State state_ = State::Connected;
    int failedAttempts_ = 0;
};
