#pragma once

// How much the connection lets wait in UDT's own send buffer. UDT takes
// whatever fits in its buffer (megabytes) and sends it strictly in order: on
// a path that carries less than is sent, everything handed to it would wait
// there, voice behind minutes of pictures. So UDT is handed more only while
// what it holds unacknowledged is less than three quarters of a second of
// what the path has carried lately (and at least a floor, so that a new or idle connection
// starts at once); the rest waits in the connection's send queue, where voice
// goes first and stale pictures are dropped. Holding little matters on a
// lossy path too: every hole in what UDT holds stalls the whole stream until
// it is repaired, and the holes are repaired one after another. On a path
// that carries everything, what UDT holds is a round trip's worth and
// nothing waits.
//
// Fed from UDT's counters by the connection's sender thread alone.

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

class UdtBacklog
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::int64_t kFloorBytes = 16 * 1024;
    // The path's pace is what it carried over this long...
    static constexpr std::chrono::milliseconds kCarriedWindow{2000};
    // ...and UDT may hold this long of it.
    static constexpr std::chrono::milliseconds kHeldTime{750};

    // heldBytes: sent or waiting in UDT, not yet acknowledged;
    // acknowledgedBytes: acknowledged since the connection began.
    void sample(Clock::time_point now, std::int64_t heldBytes, std::int64_t acknowledgedBytes);
    bool hasRoom() const { return held_ < allowedBytes(); }
    std::int64_t allowedBytes() const;

private:
    std::deque<std::pair<Clock::time_point, std::int64_t>> acknowledged_; // the last window's samples
    std::int64_t held_ = 0;
};
