// When silence from the server counts as a lost connection: once its
// keep-alive pace is known, after a few of its intervals without a byte;
// before, and with a server that sends none, when an acknowledgement of what
// the client sent is owed for the shortest silence.
#include "serversilencewatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = ServerSilenceWatch::Clock;

// One step at a time in milliseconds from the start: 'S' a new connection,
// 'H' bytes heard, 'K' a keep-alive (its bytes heard first), 'A' the
// server's acknowledgements counted so far with nothing of the client's
// unacknowledged, 'W' the same while something waits for one, 'Q' a
// question: is the server gone by now?
struct Step {
    char what;
    int ms;
    bool gone = false;        // for 'Q'
    int acknowledgements = 0; // for 'A'
};

struct Run {
    const char *name;
    std::vector<Step> steps;
};

class SilenceRuns : public ::testing::TestWithParam<Run>
{
};

TEST_P(SilenceRuns, TellWhenTheServerIsGone)
{
    const Clock::time_point origin = Clock::now();
    ServerSilenceWatch watch;
    watch.start(origin);
    for (const Step &step : GetParam().steps) {
        const Clock::time_point at = origin + std::chrono::milliseconds(step.ms);
        switch (step.what) {
        case 'S': watch.start(at); break;
        case 'H': watch.heard(at); break;
        case 'A': watch.acknowledgementsCounted(step.acknowledgements, false, at); break;
        case 'W': watch.acknowledgementsCounted(step.acknowledgements, true, at); break;
        case 'K':
            watch.heard(at);
            watch.keepAliveArrived(at);
            break;
        case 'Q': EXPECT_EQ(watch.silentTooLong(at), step.gone) << "at " << step.ms << " ms"; break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SilenceRuns,
    ::testing::Values(
        // A server that sends no keep-alive is never given up for silence.
        Run{"NoKeepAlives", {{'H', 100}, {'Q', 600000, false}}},
        Run{"PaceNotYetLearned", {{'K', 1000}, {'K', 2000}, {'Q', 600000, false}}},
        // Three intervals of one second are less than the shortest silence.
        Run{"FastPaceWaitsTheShortestSilence",
            {{'K', 1000}, {'K', 2000}, {'K', 3000}, {'Q', 7999, false}, {'Q', 8001, true}}},
        Run{"SlowPaceWaitsThreeIntervals",
            {{'K', 0}, {'K', 4000}, {'K', 8000}, {'Q', 19999, false}, {'Q', 20001, true}}},
        // Any byte is a sign of life, a keep-alive or not.
        Run{"OtherTrafficCounts",
            {{'K', 1000}, {'K', 2000}, {'K', 3000}, {'H', 7000}, {'Q', 11999, false}, {'Q', 12001, true}}},
        // One late keep-alive widens the allowance for good.
        Run{"LongestIntervalCounts",
            {{'K', 0}, {'K', 1000}, {'K', 5000}, {'K', 6000}, {'Q', 17999, false}, {'Q', 18001, true}}},
        // The server's UDT still acknowledges what the client sends while
        // the stream stalls on a poor path; an unchanged count is no news,
        // nor is the first one.
        Run{"AcknowledgementsCount",
            {{'K', 1000}, {'K', 2000}, {'K', 3000}, {'A', 4000, false, 7}, {'A', 7000, false, 9},
             {'A', 11000, false, 9}, {'Q', 11999, false}, {'Q', 12001, true}}},
        Run{"FirstAcknowledgementCountIsNoNews",
            {{'K', 1000}, {'K', 2000}, {'K', 3000}, {'A', 7000, false, 40}, {'Q', 8001, true}}},
        Run{"NewConnectionLearnsAgain",
            {{'K', 1000}, {'K', 2000}, {'K', 3000}, {'S', 4000}, {'K', 5000}, {'Q', 600000, false}}},
        // Before any keep-alive: what the client sent stays unacknowledged
        // (the server died at login).
        Run{"AcknowledgementOwedBeforeAnyKeepAlive",
            {{'H', 500}, {'A', 1000, false, 3}, {'W', 2000, false, 3}, {'W', 3000, false, 3}, {'Q', 6999, false},
             {'Q', 7001, true}}},
        // A quiet server that is there: each second the client sends, and
        // each second the count moves, for a minute.
        Run{"QuietServerAcknowledgesForAMinute",
            [] {
                std::vector<Step> steps{{'H', 0}};
                for (int second = 1; second <= 60; ++second) {
                    steps.push_back({'W', second * 1000 - 500, false, second});
                    steps.push_back({'A', second * 1000, false, second + 1});
                    steps.push_back({'Q', second * 1000 + 400, false});
                }
                return steps;
            }()},
        // Waiting that ends with an acknowledgement starts again at the next send.
        Run{"WaitingStartsAgainAfterAnAcknowledgement",
            {{'W', 1000, false, 1}, {'A', 5000, false, 2}, {'Q', 20000, false}, {'W', 30000, false, 2},
             {'Q', 34999, false}, {'Q', 35001, true}}},
        // A server silent for long, then asked something: it has a round trip
        // and more to answer.
        Run{"LongQuietThenASendIsNoLoss",
            {{'H', 0}, {'A', 1000, false, 5}, {'W', 60000, false, 5}, {'Q', 61000, false}, {'A', 61500, false, 6},
             {'Q', 120000, false}}}),
    [](const ::testing::TestParamInfo<Run> &info) { return std::string(info.param.name); });

} // namespace
