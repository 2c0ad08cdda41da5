#pragma once

// One stream's send gate: whether the channel encodes and sends that stream
// to the room. The room (the server's start and stop requests) and the
// user's commands open and close it by assignment. A local recording holds
// it open while it records, since it records what the channel sends; when
// the recording ends the gate goes back to what the room or the user last
// asked for, so a stream opened only for a recording never goes on to the
// room unseen.
//
// Threads: any. Reading is one atomic load; changes are serialised.

#include <atomic>
#include <mutex>

class SendGate
{
public:
    SendGate() = default;
    SendGate(const SendGate &) = delete;
    SendGate &operator=(const SendGate &) = delete;

    // What the room or the user asks for (0 closed, otherwise open).
    SendGate &operator=(int open)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_ = open != 0 ? 1 : 0;
        open_ = asked_;
        return *this;
    }
    operator int() const { return open_.load(); }
    int load() const { return open_.load(); }

    // A recording starts: open until it is released.
    void holdForRecording()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
        open_ = 1;
    }
    // The recording ended or did not start: back to what was asked for.
    void releaseRecording()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_)
            return;
        held_ = false;
        open_ = asked_;
    }
    bool isHeldForRecording() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

private:
    mutable std::mutex mutex_;
    int asked_ = 0;
    bool held_ = false;
    std::atomic<int> open_{0};
};
