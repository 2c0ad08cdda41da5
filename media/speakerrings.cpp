#include "speakerrings.h"

CAudioBuffer *SpeakerRings::ring(int userId, std::size_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rings_.find(userId);
    if (it != rings_.end())
        return it->second.get();
    if (rings_.size() >= limit)
        return nullptr;
    auto made = std::make_unique<CAudioBuffer>(AudioFormat::kSpeakerRingFrames);
    CAudioBuffer *ring = made.get();
    rings_.emplace(userId, std::move(made));
    return ring;
}

CAudioBuffer *SpeakerRings::find(int userId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rings_.find(userId);
    return it == rings_.end() ? nullptr : it->second.get();
}

std::size_t SpeakerRings::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rings_.size();
}

void SpeakerRings::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    rings_.clear();
}
