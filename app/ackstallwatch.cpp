#include "ackstallwatch.h"

#include <cstdlib>

namespace {
// UDT's sequence numbers run from 0 to 2^31 - 1 and wrap; two numbers less
// than a quarter of the range apart compare directly.
constexpr std::int32_t kMaxSequence = 0x7FFFFFFF;
constexpr std::int32_t kSequenceThreshold = 0x3FFFFFFF;
// More than UDT ever has outstanding (its window is at most 83333 packets).
constexpr std::int64_t kMaxOutstanding = 1 << 20;

// How far b lies after a (negative: before).
std::int64_t sequenceOffset(std::int32_t a, std::int32_t b)
{
    const std::int64_t difference = std::int64_t(b) - a;
    if (std::abs(difference) < kSequenceThreshold)
        return difference;
    return difference < 0 ? difference + kMaxSequence + 1 : difference - kMaxSequence - 1;
}

std::int32_t addToSequence(std::int32_t sequence, std::int64_t count)
{
    return static_cast<std::int32_t>((std::int64_t(sequence) + count) % (std::int64_t(kMaxSequence) + 1));
}
} // namespace

std::int32_t AckStallWatch::nextSequence(std::int32_t sequence)
{
    return sequence == kMaxSequence ? 0 : sequence + 1;
}

AckStallWatch::AckStallWatch(std::int32_t firstUnacknowledged) : acknowledgedUpTo_(firstUnacknowledged) {}

void AckStallWatch::setRoundTripUs(std::int64_t roundTripUs)
{
    if (roundTripUs > 0)
        roundTripUs_ = roundTripUs;
}

void AckStallWatch::packetSent(std::int32_t sequence, std::int64_t nowUs)
{
    std::int64_t offset = sequenceOffset(acknowledgedUpTo_, sequence);
    if (offset < 0)
        return; // a resend of a packet acknowledged meanwhile
    if (offset < static_cast<std::int64_t>(lastSentUs_.size())) {
        lastSentUs_[offset] = nowUs;
        return;
    }
    // UDT numbers new packets one after another; what a gap skips counts as
    // sent now. Far beyond any window, the count starts over.
    if (offset > kMaxOutstanding) {
        lastSentUs_.clear();
        acknowledgedUpTo_ = sequence;
        offset = 0;
    }
    lastSentUs_.resize(offset + 1, nowUs);
}

void AckStallWatch::acknowledged(std::int32_t ack)
{
    const std::int64_t offset = sequenceOffset(acknowledgedUpTo_, ack);
    if (offset <= 0)
        return;
    if (offset >= static_cast<std::int64_t>(lastSentUs_.size()))
        lastSentUs_.clear();
    else
        lastSentUs_.erase(lastSentUs_.begin(), lastSentUs_.begin() + offset);
    acknowledgedUpTo_ = addToSequence(acknowledgedUpTo_, offset);
}

std::int32_t AckStallWatch::takeOverdue(std::int64_t nowUs)
{
    if (lastSentUs_.empty() || nowUs - lastSentUs_.front() <= roundTripUs_ + kMarginUs)
        return kNone;
    lastSentUs_.front() = nowUs;
    return acknowledgedUpTo_;
}
