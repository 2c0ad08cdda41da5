// The shutdown sequence: its steps run once, in order, each named; a step
// that hangs is named and the process aborted.
#include "shutdownsequence.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(ShutdownSequence, RunsEachStepOnceInOrderAndNamesItFirst)
{
    std::vector<std::string> happened;
    ShutdownSequence sequence;
    sequence.setLog([&](const char *name) { happened.push_back(std::string("named ") + name); });
    sequence.add("first", [&] { happened.emplace_back("ran first"); });
    sequence.add("second", [&] { happened.emplace_back("ran second"); });
    sequence.run();
    sequence.run();
    EXPECT_EQ(happened, (std::vector<std::string>{"named first", "ran first", "named second", "ran second"}));
    EXPECT_EQ(sequence.names(), (std::vector<std::string>{"first", "second"}));
}

TEST(ShutdownSequence, AStepWithALimitOfItsOwnGetsItBesideTheOthers)
{
    // 100 ms for the others, 300 ms of its own: a step of 200 ms ends.
    ShutdownSequence sequence(100ms);
    bool ended = false;
    sequence.add("quick", [] {});
    sequence.add("bounded", 300ms, [&] {
        std::this_thread::sleep_for(200ms); // the step's own work
        ended = true;
    });
    sequence.run();
    EXPECT_TRUE(ended);
}

TEST(ShutdownSequenceDeathTest, StepThatHangsIsNamedAndTheProcessAborted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ShutdownSequence sequence(100ms);
            sequence.add("quick", [] {});
            sequence.add("stuck device", [] {
                std::mutex mutex;
                std::condition_variable never;
                std::unique_lock<std::mutex> lock(mutex);
                never.wait(lock, [] { return false; });
            });
            sequence.run();
        },
        "shutdown: \"stuck device\" did not end within 100 ms");
}

} // namespace
