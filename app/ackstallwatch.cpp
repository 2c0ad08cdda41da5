#include "ackstallwatch.h"

#include <cstdlib>

namespace {
// UDT's sequence numbers run from 0 to 2^31 - 1 and wrap; two numbers less
// than a quarter of the range apart compare directly. (libudt keeps the
// constants of its own helpers to itself.)
constexpr std::int32_t kMaxSequence = 0x7FFFFFFF;
constexpr std::int32_t kSequenceThreshold = 0x3FFFFFFF;

int compareSequences(std::int32_t a, std::int32_t b)
{
    return std::abs(a - b) < kSequenceThreshold ? a - b : b - a;
}
} // namespace

std::int32_t AckStallWatch::nextSequence(std::int32_t sequence)
{
    return sequence == kMaxSequence ? 0 : sequence + 1;
}

AckStallWatch::AckStallWatch(std::int32_t firstUnacknowledged)
    : acknowledgedUpTo_(firstUnacknowledged), nextToSend_(firstUnacknowledged)
{
}

bool AckStallWatch::hasOutstanding() const
{
    return compareSequences(acknowledgedUpTo_, nextToSend_) < 0;
}

void AckStallWatch::packetSent(std::int32_t sequence, std::int64_t nowUs)
{
    const std::int32_t next = nextSequence(sequence);
    if (compareSequences(next, nextToSend_) <= 0)
        return; // a resent packet
    // After a quiet spell the wait for an acknowledgement starts with this packet.
    if (!hasOutstanding())
        waitingSinceUs_ = nowUs;
    nextToSend_ = next;
}

void AckStallWatch::acknowledged(std::int32_t ack, std::int64_t nowUs)
{
    if (compareSequences(ack, acknowledgedUpTo_) <= 0)
        return;
    acknowledgedUpTo_ = ack;
    if (compareSequences(ack, nextToSend_) > 0)
        nextToSend_ = ack;
    waitingSinceUs_ = nowUs;
    // A packet whose resend was lost again is never reported again: new data
    // let in now would bring new loss reports, which hold the expiry timer
    // off once more. So the sender stays stuck until it has caught up.
    if (!hasOutstanding())
        stuck_ = false;
}

bool AckStallWatch::checkStuck(std::int64_t nowUs)
{
    if (!stuck_ && hasOutstanding() && nowUs - waitingSinceUs_ > roundTripUs_ + kMarginUs)
        stuck_ = true;
    return stuck_;
}
