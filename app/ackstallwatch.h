#pragma once

// Tells a UDT sender which packet holds its cumulative acknowledgement back
// for too long: the first packet not acknowledged, once it was last sent
// more than a round trip plus a margin ago. By then it should have been
// acknowledged, so it, or its loss report, or its resend was lost. Every
// packet sent and not yet acknowledged is remembered with the time it last
// went out (8 bytes each, as many as the window lets out).
// Sequence numbers are UDT's (31 bits, wrapping); times are microseconds of
// one steady clock. Not thread-safe: its owner serialises the calls.

#include <cstdint>
#include <deque>

class AckStallWatch
{
public:
    // Beyond the round trip: the receiver acknowledges on a 10 ms timer, and
    // packets of a reordering path arrive up to some ms late. A resend earlier
    // than that is only a wasted packet.
    static constexpr std::int64_t kMarginUs = 50000;
    static constexpr std::int32_t kNone = -1;

    // firstUnacknowledged: the sequence number the first packet will carry.
    explicit AckStallWatch(std::int32_t firstUnacknowledged = 0);

    // A data packet went out (a resent one as well).
    void packetSent(std::int32_t sequence, std::int64_t nowUs);
    // Every packet before ack arrived.
    void acknowledged(std::int32_t ack);
    void setRoundTripUs(std::int64_t roundTripUs);
    std::int64_t roundTripUs() const { return roundTripUs_; }

    // The first packet not acknowledged when it is overdue, kNone otherwise.
    // It counts as sent again now: it is named again only if another round
    // trip plus the margin passes without an acknowledgement.
    std::int32_t takeOverdue(std::int64_t nowUs);

    bool hasOutstanding() const { return !lastSentUs_.empty(); }

    // The sequence number UDT uses after sequence.
    static std::int32_t nextSequence(std::int32_t sequence);

private:
    std::int32_t acknowledgedUpTo_; // the first sequence not acknowledged
    // When each packet from acknowledgedUpTo_ on last went out.
    std::deque<std::int64_t> lastSentUs_;
    std::int64_t roundTripUs_ = 100000; // UDT's own first estimate
};
