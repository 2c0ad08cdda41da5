// Which packet the session's UDT control resends: the first one not
// acknowledged, once it last went out more than a round trip (100 ms here)
// plus the margin ago, and then again only after as long once more.
#include "ackstallwatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

constexpr std::int64_t kRoundTripUs = 100000;
constexpr std::int64_t kLimitUs = kRoundTripUs + AckStallWatch::kMarginUs;
constexpr std::int32_t kLast = 0x7FFFFFFF; // UDT's highest sequence number
constexpr std::int32_t kNone = AckStallWatch::kNone;

struct Step {
    enum Kind { Send, Ack, Take } kind;
    // Send: the packet; Ack: the first one not acknowledged; Take: the
    // packet expected overdue (kNone: none).
    std::int32_t sequence;
    std::int64_t atUs;
};

struct Script {
    const char *label;
    std::int32_t first;
    std::vector<Step> steps;
};

void PrintTo(const Script &script, std::ostream *out)
{
    *out << script.label;
}

class AckStall : public ::testing::TestWithParam<Script> {};

TEST_P(AckStall, NamesTheOverduePacket)
{
    const Script &script = GetParam();
    AckStallWatch watch(script.first);
    watch.setRoundTripUs(kRoundTripUs);
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const Step &step = script.steps[i];
        switch (step.kind) {
        case Step::Send:
            watch.packetSent(step.sequence, step.atUs);
            break;
        case Step::Ack:
            watch.acknowledged(step.sequence);
            break;
        case Step::Take:
            EXPECT_EQ(watch.takeOverdue(step.atUs), step.sequence) << "step " << i;
            break;
        }
    }
}

const Step::Kind Send = Step::Send;
const Step::Kind Ack = Step::Ack;
const Step::Kind Take = Step::Take;

INSTANTIATE_TEST_SUITE_P(
    Watch, AckStall,
    ::testing::Values(
        Script{"NothingSentYet", 10, {{Take, kNone, kLimitUs * 10}}},
        Script{"AckedWithinTheLimit", 10, {{Send, 10, 0}, {Send, 11, 0}, {Ack, 12, 0}, {Take, kNone, kLimitUs * 3}}},
        Script{"UnackedJustWithinTheLimit", 10, {{Send, 10, 0}, {Take, kNone, kLimitUs}}},
        Script{"UnackedBeyondTheLimit", 10, {{Send, 10, 0}, {Send, 11, 0}, {Take, 10, kLimitUs + 1}}},
        // Named once per round trip and margin while it stays unacknowledged.
        Script{"NamedAgainOnlyAfterTheLimit", 10,
               {{Send, 10, 0}, {Take, 10, kLimitUs + 1}, {Take, kNone, kLimitUs + 2}, {Take, kNone, 2 * kLimitUs + 1},
                {Take, 10, 2 * kLimitUs + 2}}},
        // A resend of UDT's own (after a loss report) restarts the clock.
        Script{"ResendRestartsTheClock", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Send, 10, kLimitUs / 2}, {Take, kNone, kLimitUs + 1},
                {Take, 10, kLimitUs / 2 + kLimitUs + 1}}},
        // The acknowledgement moves on to a packet sent long ago: the next
        // hole, whose loss report was lost; it is due at once.
        Script{"AckMovesToAnOldPacket", 10, {{Send, 10, 0}, {Send, 11, 0}, {Ack, 11, 0}, {Take, 11, kLimitUs + 5}}},
        Script{"AckMovesToAYoungPacket", 10,
               {{Send, 10, 0}, {Send, 11, kLimitUs}, {Ack, 11, 0}, {Take, kNone, kLimitUs + 5}}},
        Script{"AllAcknowledged", 10, {{Send, 10, 0}, {Send, 11, 0}, {Ack, 12, 0}, {Take, kNone, kLimitUs * 10}}},
        Script{"StaleAckIsIgnored", 10,
               {{Send, 10, 0}, {Send, 11, 0}, {Ack, 11, 0}, {Ack, 10, 0}, {Take, 11, kLimitUs + 1}}},
        // A resend that goes out after its acknowledgement came changes nothing.
        Script{"LateResendOfAnAcknowledgedPacket", 10,
               {{Send, 10, 0}, {Ack, 11, 0}, {Send, 10, 1000}, {Take, kNone, kLimitUs * 10}}},
        // Sequence numbers wrap after 2^31 - 1.
        Script{"AckedAcrossTheWrap", kLast - 1,
               {{Send, kLast - 1, 0}, {Send, kLast, 0}, {Send, 0, 0}, {Ack, 1, 0}, {Take, kNone, kLimitUs * 10}}},
        Script{"OverdueAcrossTheWrap", kLast,
               {{Send, kLast, 0}, {Send, 0, 0}, {Ack, 0, 0}, {Take, 0, kLimitUs + 1}}}),
    [](const ::testing::TestParamInfo<Script> &info) { return std::string(info.param.label); });

} // namespace
