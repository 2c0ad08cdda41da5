#pragma once

#include <shared_mutex>

// Guards for the session's video-layout lock that one thread may nest.
//
// The GUI thread holds the lock for writing while it rearranges the wall;
// showing or moving tiles then delivers resize events synchronously, and the
// tile resize handler needs the same lock to move a decoder's drawing window.
// A std::shared_mutex taken twice by one thread deadlocks, so each guard
// remembers, per thread, that the lock is already held and then takes
// nothing. Display threads use LayoutReadLocker around every draw.
//
// Safe on any thread; a guard must be released on the thread that made it.
class LayoutWriteLocker
{
public:
    explicit LayoutWriteLocker(std::shared_mutex &lock);
    ~LayoutWriteLocker();
    LayoutWriteLocker(const LayoutWriteLocker &) = delete;
    LayoutWriteLocker &operator=(const LayoutWriteLocker &) = delete;

    // Whether this guard took the lock (false when the thread already held it).
    bool ownsLock() const { return owns_; }

private:
    std::shared_mutex &lock_;
    bool owns_ = false;
};

class LayoutReadLocker
{
public:
    explicit LayoutReadLocker(std::shared_mutex &lock);
    ~LayoutReadLocker();
    LayoutReadLocker(const LayoutReadLocker &) = delete;
    LayoutReadLocker &operator=(const LayoutReadLocker &) = delete;

    bool ownsLock() const { return owns_; }

private:
    std::shared_mutex &lock_;
    bool owns_ = false;
};

// Whether the calling thread holds that lock through one of the guards.
bool layoutLockHeldByThisThread(const std::shared_mutex &lock);
