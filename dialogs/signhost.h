#pragma once

#include <functional>
#include <string>
#include <utility>

// The chairman's sign-in choices and the meeting window's count of the
// running sign-in. The window owns it; the sign-in pages change it only
// through these functions. GUI thread only.
class SignInChoices
{
public:
    static constexpr int kDefaultDurationSeconds = 60;
    // The duration of a sign-in the chairman ends himself.
    static constexpr int kWithoutLimit = -1;

    // 60, 300, 900, or kWithoutLimit.
    int durationSeconds() const { return durationSeconds_; }
    void setDurationSeconds(int seconds) { durationSeconds_ = seconds; }
    // Automatic: everybody present at the start is signed in at once.
    bool isAutomatic() const { return automatic_; }
    void setAutomatic(bool automatic) { automatic_ = automatic; }
    // GBK content of the last sign-in started with content.
    const std::string &gbkContent() const { return gbkContent_; }
    void setGbkContent(std::string content) { gbkContent_ = std::move(content); }
    // The choices a new sign-in starts with (the content stays).
    void restoreDefaults()
    {
        durationSeconds_ = kDefaultDurationSeconds;
        automatic_ = true;
    }

    int elapsedSeconds() const { return elapsedSeconds_; }
    // One second more of the running sign-in; true when it reaches the
    // duration (never without limit).
    bool countSecond() { return ++elapsedSeconds_ == durationSeconds_; }
    void resetCount() { elapsedSeconds_ = 0; }

private:
    int durationSeconds_ = kDefaultDurationSeconds;
    bool automatic_ = true;
    int elapsedSeconds_ = 0;
    std::string gbkContent_;
};

// What the sign-in pages need of the meeting window, which runs the
// sign-in: its choices and its operations. The running flag, the record and
// its changed flag are the session's records (DialogSession::records().sign()).
// The window outlives the pages that hold this.
struct SignHost {
    SignInChoices &choices;
    std::function<void()> startSign;    // empties and begins the record
    std::function<void()> startCounter; // the window's one-second count
    std::function<void()> closeSign;    // ends it: record sent, "签到结束 "
};
