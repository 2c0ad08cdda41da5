#pragma once

// When the meeting window logs in again after the connection to the server
// was lost: one attempt 8 s after the loss, and after every failed attempt
// another 8 s later, for as long as the server stays away, as the notice
// says. Only one attempt is ever waiting or under way, so two losses
// reported close together never start two logins.
//
// GUI thread only: the window's events and timers drive it.

#include <chrono>
#include <optional>

class ReconnectSchedule
{
public:
    enum class State { Connected, Waiting, Connecting, Restoring };

    static constexpr std::chrono::seconds kWait{8};
    // The lost connection's threads were still ending when the wait was over.
    static constexpr std::chrono::seconds kEndingWait{1};

    // The connection was lost or the attempt under way failed (event 1121):
    // how long to wait before the next attempt, or nothing when an attempt
    // is already waiting.
    std::optional<std::chrono::seconds> lost();
    // The wait is over and the login goes out.
    void attemptStarted();
    // The wait is over but the lost connection is still ending: wait again,
    // briefly.
    std::chrono::seconds stillEnding();
    // The attempt connected (event 1122): the streams are restored later.
    void reconnected();
    // The streams were selected again.
    void restored();

    State state() const { return state_; }

private:
    State state_ = State::Connected;
};
