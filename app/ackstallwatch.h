#pragma once

// Tells a sender when its cumulative acknowledgement is stuck: data is
// outstanding and the acknowledgement has not moved for a round trip plus a
// margin. The sender stays stuck until everything it sent is acknowledged.
// Sequence numbers are UDT's (31 bits, wrapping); times are microseconds of
// one steady clock. Not thread-safe: its owner serialises the calls.

#include <cstdint>

class AckStallWatch
{
public:
    // Beyond the round trip: the receiver acknowledges on a 10 ms timer, and
    // a loss at the end of a burst only shows with the next burst (40 ms
    // later at 25 frames a second), so an ordinary repair stays below it.
    static constexpr std::int64_t kMarginUs = 50000;

    // firstUnacknowledged: the sequence number the first packet will carry.
    explicit AckStallWatch(std::int32_t firstUnacknowledged = 0);

    // A data packet went out (a resent one as well).
    void packetSent(std::int32_t sequence, std::int64_t nowUs);
    // Every packet before ack arrived.
    void acknowledged(std::int32_t ack, std::int64_t nowUs);
    void setRoundTripUs(std::int64_t roundTripUs) { roundTripUs_ = roundTripUs; }

    // Whether the sender is stuck now; once stuck, it stays so until
    // everything sent is acknowledged.
    bool checkStuck(std::int64_t nowUs);
    bool isStuck() const { return stuck_; }
    bool hasOutstanding() const;

    // The sequence number UDT uses after sequence.
    static std::int32_t nextSequence(std::int32_t sequence);

private:
    std::int32_t acknowledgedUpTo_; // the first sequence not acknowledged
    std::int32_t nextToSend_;       // one past the highest sequence sent
    std::int64_t waitingSinceUs_ = 0;
    std::int64_t roundTripUs_ = 100000; // UDT's own first estimate
    bool stuck_ = false;
};
