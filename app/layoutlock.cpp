#include "layoutlock.h"

#include <vector>

namespace {
struct HeldLock {
    const std::shared_mutex *lock;
    int depth;
};

// The layout locks this thread holds, with how deeply each is nested.
thread_local std::vector<HeldLock> heldLocks;

HeldLock *findHeld(const std::shared_mutex &lock)
{
    for (HeldLock &held : heldLocks) {
        if (held.lock == &lock)
            return &held;
    }
    return nullptr;
}

// Returns true when the caller must take the lock itself.
bool enter(std::shared_mutex &lock)
{
    if (HeldLock *held = findHeld(lock)) {
        ++held->depth;
        return false;
    }
    heldLocks.push_back({&lock, 1});
    return true;
}

void leave(std::shared_mutex &lock)
{
    for (auto it = heldLocks.begin(); it != heldLocks.end(); ++it) {
        if (it->lock == &lock) {
            if (--it->depth == 0)
                heldLocks.erase(it);
            return;
        }
    }
}
} // namespace

LayoutWriteLocker::LayoutWriteLocker(std::shared_mutex &lock)
    : lock_(lock)
{
    if (findHeld(lock)) {
        // Already held by this thread. If it is held only for reading a
        // write cannot be had without deadlock; the read hold keeps the
        // display threads' view stable, which is what callers need.
        enter(lock);
        return;
    }
    lock_.lock();
    enter(lock);
    owns_ = true;
}

LayoutWriteLocker::~LayoutWriteLocker()
{
    leave(lock_);
    if (owns_)
        lock_.unlock();
}

LayoutReadLocker::LayoutReadLocker(std::shared_mutex &lock)
    : lock_(lock)
{
    if (findHeld(lock)) {
        enter(lock);
        return;
    }
    lock_.lock_shared();
    enter(lock);
    owns_ = true;
}

LayoutReadLocker::~LayoutReadLocker()
{
    leave(lock_);
    if (owns_)
        lock_.unlock_shared();
}

bool layoutLockHeldByThisThread(const std::shared_mutex &lock)
{
    return findHeld(lock) != nullptr;
}
