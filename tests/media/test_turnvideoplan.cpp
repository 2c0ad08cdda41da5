// The chairman's rotation of participants through the video windows, and
// the one-off assignment.
#include "turnvideoplan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What each window shows after every step, as "A,B".
std::vector<std::string> steps(TurnVideoPlan &plan, int count, const std::set<QString> &absent = {})
{
    std::vector<std::string> shown;
    for (int i = 0; i < count; ++i) {
        // A name counts as present unless the case lists it in absent, so one set drives the whole
        // run and nobody joins or leaves between steps.
        plan.rotate([&absent](const QString &name) { return absent.count(name) == 0; });
        QStringList windows;
        for (int w = 0; w < plan.windowCount(); ++w)
            windows << plan.shownBy(w);
        // An empty window adds an empty string to the list, so two empty windows join to "," and
        // not to "".
        shown.push_back(windows.join(QLatin1Char(',')).toStdString());
    }
    return shown;
}

// One run of the rotation. The length of expected also sets how many steps are made, so a longer
// list tests more steps without another field.
struct RotationCase {
    const char *name;
    QStringList chosen;
    int windows;
    std::set<QString> absent;
    std::vector<std::string> expected;
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, MovesEveryWindowOnToTheNextPresentParticipant)
{
    const RotationCase &c = GetParam();
    TurnVideoPlan plan(c.chosen, c.windows);
    EXPECT_EQ(steps(plan, static_cast<int>(c.expected.size()), c.absent), c.expected);
}

// The first step fills the windows from the start of the sorted names. With A and B over four
// windows the names wrap to A,B,A,B, and the next step moves each window on by one name, to
// B,A,B,A.
INSTANTIATE_TEST_SUITE_P(
    Steps, Rotation,
    ::testing::Values(
        RotationCase{"TwoOverTwoSwap", {"B", "A"}, 2, {}, {"A,B", "B,A", "A,B"}},
        RotationCase{"ThreeOverOne", {"C", "A", "B"}, 1, {}, {"A", "B", "C", "A"}},
        RotationCase{"MoreWindowsThanNames", {"A", "B"}, 4, {}, {"A,B,A,B", "B,A,B,A"}},
        RotationCase{"ALeftIsPassedOver", {"A", "B", "C"}, 1, {"B"}, {"A", "C", "A"}},
        // Nobody chosen is present: the step ends and the windows stay empty.
        RotationCase{"NobodyPresent", {"A", "B"}, 2, {"A", "B"}, {",", ","}},
        // Names are taken in ascending order, duplicates once.
        RotationCase{"SortedAndUnique", {"2bob", "1amy", "2bob"}, 1, {}, {"1amy", "2bob", "1amy"}}),
    [](const ::testing::TestParamInfo<RotationCase> &info) { return std::string(info.param.name); });

// Unlike the NobodyPresent case, the windows already show A and B here. A step that finds nobody
// must report no change and leave both names standing, not clear them.
TEST(Rotation, StepWhereEverybodyLeftKeepsWhatTheWindowsShow)
{
    TurnVideoPlan plan({"A", "B"}, 2);
    plan.rotate([](const QString &) { return true; });
    const auto changes = plan.rotate([](const QString &) { return false; });
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(plan.shownBy(0), QStringLiteral("A"));
    EXPECT_EQ(plan.shownBy(1), QStringLiteral("B"));
}

// The argument is in seconds and the result in milliseconds: 30 gives 30000, while 0 and -5 are
// both raised to 1000.
TEST(Rotation, IntervalBelowOneSecondIsRaisedToOne)
{
    EXPECT_EQ(TurnVideoPlan::intervalMs(0), 1000);
    EXPECT_EQ(TurnVideoPlan::intervalMs(-5), 1000);
    EXPECT_EQ(TurnVideoPlan::intervalMs(30), 30000);
}

TEST(OneOffAssignment, GivesTheWindowsTheNamesInOrderWrapping)
{
    TurnVideoPlan plan({"C", "A", "B"}, 4);
    const auto changes = plan.assignOnce();
    // The loop below indexes changes up to 3, so a wrong size has to end the test here. With three
    // sorted names the fourth window wraps round to A.
    ASSERT_EQ(changes.size(), 4u);
    const QStringList expected = {"A", "B", "C", "A"};
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(changes[w].window, w);
        EXPECT_EQ(changes[w].name, expected[w]);
    }
}

} // namespace
