#pragma once

// When the meeting window logs in again after the connection to the server
// was lost: one attempt 8 s after the loss, and after every failed attempt
// another 8 s later, for as long as the server stays away, as the notice
// says. Only one attempt is ever waiting or under way, so two losses
// reported close together never start two logins.
//
// GUI thread only: the window's events and timers drive it. The waits and
// the notices that name them are constants: any thread reads them.

#include <QString>

#include <chrono>
#include <optional>

class ReconnectSchedule
{
public:
    enum class State { Connected, Waiting, Connecting, Restoring };

    static constexpr std::chrono::seconds kWait{8};
    // From the new connection to asking again for the streams watched before.
    static constexpr std::chrono::seconds kRestoreWait{8};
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

    // The notices that name the waits, built from them: "已经断开MCU服务器的
    // 连接,8秒后重新连接" and "已经重新连接到MCU服务器，8秒钟后重新恢复所切的
    // 音视频等操作 " (with its trailing blank).
    static QString lostNotice();
    static QString reconnectedNotice();

private:
    State state_ = State::Connected;
};
