// When the session's UDT control closes its window: data outstanding and the
// acknowledgement unmoved for a round trip (100 ms here) plus the margin; it
// opens again only once everything sent is acknowledged.
#include "ackstallwatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

constexpr std::int64_t kRoundTripUs = 100000;
constexpr std::int64_t kLimitUs = kRoundTripUs + AckStallWatch::kMarginUs;
constexpr std::int32_t kLast = 0x7FFFFFFF; // UDT's highest sequence number

struct Step {
    enum Kind { Send, Ack, Check } kind;
    std::int32_t sequence; // Send: the packet; Ack: the first one not acknowledged
    std::int64_t atUs;
};

struct Script {
    const char *label;
    std::int32_t first;
    std::vector<Step> steps;
    bool stuckAtTheEnd;
};

void PrintTo(const Script &script, std::ostream *out)
{
    *out << script.label;
}

class AckStall : public ::testing::TestWithParam<Script> {};

TEST_P(AckStall, ClosesOnlyOnAStuckAcknowledgement)
{
    const Script &script = GetParam();
    AckStallWatch watch(script.first);
    watch.setRoundTripUs(kRoundTripUs);
    for (const Step &step : script.steps) {
        switch (step.kind) {
        case Step::Send:
            watch.packetSent(step.sequence, step.atUs);
            break;
        case Step::Ack:
            watch.acknowledged(step.sequence, step.atUs);
            break;
        case Step::Check:
            watch.checkStuck(step.atUs);
            break;
        }
    }
    EXPECT_EQ(watch.isStuck(), script.stuckAtTheEnd);
}

const Step::Kind Send = Step::Send;
const Step::Kind Ack = Step::Ack;
const Step::Kind Check = Step::Check;

INSTANTIATE_TEST_SUITE_P(
    Watch, AckStall,
    ::testing::Values(
        Script{"AckedWithinTheLimit", 10, {{Send, 10, 0}, {Send, 11, 0}, {Ack, 12, kLimitUs - 1}, {Check, 12, kLimitUs * 3}}, false},
        Script{"UnmovedBeyondTheLimit", 10, {{Send, 10, 0}, {Send, 11, 0}, {Check, 0, kLimitUs + 1}}, true},
        Script{"UnmovedJustWithinTheLimit", 10, {{Send, 10, 0}, {Check, 0, kLimitUs}}, false},
        Script{"NothingOutstanding", 10, {{Send, 10, 0}, {Ack, 11, 1000}, {Check, 0, kLimitUs * 10}}, false},
        Script{"NothingSentYet", 10, {{Check, 0, kLimitUs * 10}}, false},
        // After a quiet spell the clock starts with the next packet, not with
        // the last acknowledgement long before.
        Script{"FirstPacketAfterAQuietSpell", 10,
               {{Send, 10, 0}, {Ack, 11, 1000}, {Send, 11, kLimitUs * 10}, {Check, 0, kLimitUs * 10 + kLimitUs}}, false},
        // Each movement restarts the clock while packets stay outstanding.
        Script{"MovingAcknowledgement", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Send, 12, 0}, {Ack, 11, kLimitUs - 10}, {Ack, 12, 2 * kLimitUs - 20},
                {Check, 0, 3 * kLimitUs - 30}},
               false},
        // A resend is no progress.
        Script{"ResendsDoNotRestartTheClock", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Send, 10, kLimitUs / 2}, {Check, 0, kLimitUs + 1}}, true},
        // What is left of a hole after an expiry's resends is never reported
        // again: new data stays out until everything is acknowledged.
        Script{"PartialProgressKeepsItClosed", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Send, 12, 0}, {Check, 0, kLimitUs + 1}, {Ack, 11, kLimitUs + 500000}},
               true},
        Script{"CaughtUpOpensIt", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Check, 0, kLimitUs + 1}, {Ack, 12, kLimitUs + 500000}}, false},
        Script{"StaleAcknowledgementIsNoProgress", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Ack, 11, 1000}, {Ack, 10, kLimitUs}, {Check, 0, kLimitUs + 1001}},
               true},
        // Sequence numbers wrap after 2^31 - 1.
        Script{"AcrossTheWrap", kLast - 1,
               {{Send, kLast - 1, 0}, {Send, kLast, 0}, {Send, 0, 0}, {Ack, 1, 1000}, {Check, 0, kLimitUs * 10}},
               false},
        Script{"StuckAcrossTheWrap", kLast,
               {{Send, kLast, 0}, {Send, 0, 0}, {Ack, 0, 1000}, {Check, 0, 1000 + kLimitUs + 1}}, true}),
    [](const ::testing::TestParamInfo<Script> &info) { return std::string(info.param.label); });

} // namespace
