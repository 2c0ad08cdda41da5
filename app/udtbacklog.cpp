#include "udtbacklog.h"

#include <algorithm>

void UdtBacklog::sample(Clock::time_point now, std::int64_t heldBytes, std::int64_t acknowledgedBytes)
{
    held_ = heldBytes;
    acknowledged_.emplace_back(now, acknowledgedBytes);
    // One sample at or before the window's start stays: it is where the
    // window's count begins.
    while (acknowledged_.size() > 2 && acknowledged_[1].first <= now - kCarriedWindow)
        acknowledged_.pop_front();
}

std::int64_t UdtBacklog::allowedBytes() const
{
    if (acknowledged_.empty())
        return kFloorBytes;
    const std::int64_t carried = acknowledged_.back().second - acknowledged_.front().second;
    return std::max(kFloorBytes, carried * kHeldTime.count() / kCarriedWindow.count());
}
