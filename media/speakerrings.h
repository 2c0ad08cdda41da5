#pragma once

// The room's audio by speaker: one ring (CAudioBuffer, 6 frames) per user id;
// the local user's own id holds the processed microphone.
//
// Threads: the receive thread and the microphone's audio thread add rings,
// the mixing thread walks them. The mutex guards the map only; each ring has
// its own. Rings are never removed while those threads run, so a ring
// pointer stays valid for the life of this object (clear is for the owner
// once the threads have ended).

#include "audiobuffer.h"

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

class SpeakerRings
{
public:
    SpeakerRings() = default;
    SpeakerRings(const SpeakerRings &) = delete;
    SpeakerRings &operator=(const SpeakerRings &) = delete;

    // The ring of userId, made when there is none; null when there is none
    // and `limit` rings exist already.
    CAudioBuffer *ring(int userId, std::size_t limit = std::numeric_limits<std::size_t>::max());
    // The ring of userId, null when there is none.
    CAudioBuffer *find(int userId) const;
    std::size_t size() const;
    // Only when no thread uses the rings.
    void clear();

    // Calls fn(userId, ring) for every ring in ascending user id order, with
    // the map locked: fn must not reach back into this object.
    template <typename Fn>
    void forEach(Fn fn) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[userId, ring] : rings_)
            fn(userId, ring.get());
    }

private:
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<CAudioBuffer>> rings_;
};
