// When the meeting window logs in again: 8 s before every attempt, and
// only one attempt waiting or running at a time.
#include "reconnectschedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a run: what happens, and the wait it gives ("-" for none,
// "." when the step gives no wait at all).
struct Step {
    char what; // 'L' loss or failed attempt, 'A' attempt starts, 'E' old chain still ending, 'R' reconnected, 'S' restored
    const char *wait;
};

struct Run {
    const char *name;
    std::vector<Step> steps;
};

std::string waitText(const std::optional<std::chrono::seconds> &wait)
{
    return wait ? std::to_string(wait->count()) : std::string("-");
}

class ReconnectRuns : public ::testing::TestWithParam<Run>
{
};

TEST_P(ReconnectRuns, GiveTheirWaits)
{
    ReconnectSchedule schedule;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        std::string got = ".";
        switch (step.what) {
        case 'L': got = waitText(schedule.lost()); break;
        case 'A': schedule.attemptStarted(); break;
        case 'E': got = std::to_string(schedule.stillEnding().count()); break;
        case 'R': schedule.reconnected(); break;
        case 'S': schedule.restored(); break;
        }
        EXPECT_EQ(got, step.wait) << "step " << index << " (" << step.what << ")";
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, ReconnectRuns,
    ::testing::Values(
        Run{"first_loss_waits_eight_seconds", {{'L', "8"}}},
        Run{"failed_attempts_wait_eight_seconds_each",
            {{'L', "8"}, {'A', "."}, {'L', "8"}, {'A', "."}, {'L', "8"}, {'A', "."}, {'L', "8"}}},
        Run{"second_report_while_waiting_starts_nothing", {{'L', "8"}, {'L', "-"}, {'L', "-"}}},
        Run{"loss_soon_after_the_login_again_waits_eight_seconds",
            {{'L', "8"}, {'A', "."}, {'R', "."}, {'L', "8"}}},
        Run{"restored_connection_lost_again_waits_eight_seconds",
            {{'L', "8"}, {'A', "."}, {'R', "."}, {'S', "."}, {'L', "8"}}},
        Run{"ending_chain_waits_a_second", {{'L', "8"}, {'E', "1"}, {'L', "-"}, {'A', "."}, {'L', "8"}}}),
    [](const ::testing::TestParamInfo<Run> &info) { return std::string(info.param.name); });

// The notices built from the waits are, byte for byte, the texts the user
// knows (the restore notice with its trailing blank).
TEST(ReconnectNotices, NameTheWaits)
{
    EXPECT_EQ(ReconnectSchedule::lostNotice(), QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接"));
    EXPECT_EQ(ReconnectSchedule::reconnectedNotice(),
              QStringLiteral("已经重新连接到MCU服务器，8秒钟后重新恢复所切的音视频等操作 "));
}

} // namespace
