// How much the connection lets UDT hold: three quarters of a second of what
// the path carried over the last two seconds, never less than the floor.
#include "udtbacklog.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
const UdtBacklog::Clock::time_point t0{};

TEST(UdtBacklog, HoldsThreeQuartersOfASecondOfWhatThePathCarriesAndTheFloorWhenItCarriesNothing)
{
    UdtBacklog backlog;
    EXPECT_EQ(backlog.allowedBytes(), UdtBacklog::kFloorBytes) << "a new connection starts at once";
    EXPECT_TRUE(backlog.hasRoom());

    // 100 kB a second acknowledged: 75 kB may wait.
    for (int ms = 0; ms <= 3000; ms += 10)
        backlog.sample(t0 + milliseconds(ms), 60000, 100 * ms);
    EXPECT_EQ(backlog.allowedBytes(), 75000);
    EXPECT_TRUE(backlog.hasRoom());
    backlog.sample(t0 + milliseconds(3010), 75000, 301000);
    EXPECT_FALSE(backlog.hasRoom());

    // The path stalls: nothing more is acknowledged for two seconds.
    for (int ms = 3020; ms <= 5020; ms += 10)
        backlog.sample(t0 + milliseconds(ms), 75000, 301000);
    EXPECT_EQ(backlog.allowedBytes(), UdtBacklog::kFloorBytes);
    backlog.sample(t0 + milliseconds(5030), UdtBacklog::kFloorBytes - 1, 301000);
    EXPECT_TRUE(backlog.hasRoom());
}

} // namespace
