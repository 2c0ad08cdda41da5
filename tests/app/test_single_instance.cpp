// The single-instance guard: the probe at start, the listener that brings the
// running copy forward, and a second listener that gives up at once. They run
// on a free port of their own, so other runs on the machine (or a running
// copy of the program on the real port) never meet them.
#include "freeport.h"
#include "zembrica.h"

#include "stubsessionwindow.h"
#include "waitfor.h"
#include "customevents.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace {
using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override { Zembrica::setSingleInstancePort(freeTcpPort()); }
    void TearDown() override { zembrica->withdrawMainWindow(&window); }

    // The session's listener, as a login starts it; the session joins it.
    void startListener() { zembrica->startSingleInstanceListener(); }

    StubSessionWindow window;
};

TEST(SingleInstancePort, IsTheProgramsFixedPort)
{
    EXPECT_EQ(Zembrica::singleInstancePortNumber(), 7308);
}

TEST_F(SingleInstance, ProbeFindsNobodyWhenNoCopyRuns)
{
    EXPECT_TRUE(Zembrica::ConnectTCPMuliteExe());
}

TEST_F(SingleInstance, RunningCopyFailsTheProbeAndComesForward)
{
    zembrica->publishMainWindow(&window);
    startListener();
    ASSERT_TRUE(waitFor([] { return !Zembrica::ConnectTCPMuliteExe(); }, 5s));
    EXPECT_TRUE(window.waitForEvent(ZEvent::BringForward));
}

TEST_F(SingleInstance, SecondListenerEndsAtOnce)
{
    startListener();
    ASSERT_TRUE(waitFor([] { return !Zembrica::ConnectTCPMuliteExe(); }, 5s));

    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread second([ended] {
        Zembrica::OpenTCPMuliteExeThread(zembrica);
        ended->set_value();
    });
    const bool endedAtOnce = done.wait_for(5s) == std::future_status::ready;
    if (endedAtOnce)
        second.join();
    else
        second.detach();
    EXPECT_TRUE(endedAtOnce);
}
} // namespace
