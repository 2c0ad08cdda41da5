// The video-layout lock may be nested by one thread and still excludes others.
#include "layoutlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <shared_mutex>

using namespace std::chrono_literals;

TEST(LayoutLock, WriteNestedInOneThreadDoesNotDeadlock)
{
    std::shared_mutex lock;
    auto nested = std::async(std::launch::async, [&lock] {
        LayoutWriteLocker outer(lock);
        LayoutWriteLocker inner(lock); // the tile resize handler inside a layout change
        LayoutReadLocker draw(lock);
        return outer.ownsLock() && !inner.ownsLock() && !draw.ownsLock() && layoutLockHeldByThisThread(lock);
    });
    ASSERT_EQ(nested.wait_for(5s), std::future_status::ready) << "one thread took the layout lock twice";
    EXPECT_TRUE(nested.get());
    EXPECT_FALSE(layoutLockHeldByThisThread(lock));
    // Released completely: a plain exclusive lock is free again.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(LayoutLock, OtherThreadsAreKeptOutWhileTheLayoutChanges)
{
    std::shared_mutex lock;
    auto tryDraw = [&lock] {
        return std::async(std::launch::async, [&lock] {
            const bool got = lock.try_lock_shared();
            if (got)
                lock.unlock_shared();
            return got;
        }).get();
    };
    {
        LayoutWriteLocker layout(lock);
        {
            LayoutWriteLocker resize(lock);
        }
        // The inner guard's release must not have released the outer hold.
        EXPECT_FALSE(tryDraw());
    }
    EXPECT_TRUE(tryDraw());
}

TEST(LayoutLock, ReadersShareTheLock)
{
    std::shared_mutex lock;
    LayoutReadLocker first(lock);
    auto second = std::async(std::launch::async, [&lock] {
        LayoutReadLocker draw(lock);
        return draw.ownsLock();
    });
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(second.get());
}
