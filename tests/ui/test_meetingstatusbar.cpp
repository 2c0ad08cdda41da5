// The meeting window's status bar on its own: its named labels show what
// they are given, and on a narrow bar the labels that keep their whole text
// do, while the counters share the rest and give way from the right.
#include "meetingstatusbar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

using Field = MeetingStatusBar::Field;
using Fit = MeetingStatusBar::Fit;

TEST(MeetingStatusBar, NamedLabelsShowWhatTheyAreGiven)
{
    QStatusBar bar;
    MeetingStatusBar status(bar, 1920);
    // The markup in the name must come out literally, which the plain text format checked below
    // ensures.
    status.setUser(QStringLiteral("张三<b>"), true);
    status.setRoomMode(false);
    // The rate goes in as bytes and is shown as kilobits: 6000 * 8 / 1000 = 48.
    status.setRate(Field::ScreenReceive, 6000);
    // Total first, then lost: 2 of 200 gives 1.0%.
    status.setLoss(200, 2);
    EXPECT_EQ(status.label(Field::User)->text(), QStringLiteral("用户：张三<b>(主席)"));
    EXPECT_EQ(status.label(Field::User)->textFormat(), Qt::PlainText);
    EXPECT_EQ(status.label(Field::RoomMode)->text(), QStringLiteral("自由模式"));
    EXPECT_EQ(status.label(Field::ScreenReceive)->text(), QStringLiteral("屏幕接收：48kb/s"));
    EXPECT_EQ(status.label(Field::Loss)->text(), QStringLiteral("视频丢包率：1.0%"));
    // The second round flips both flags, so a label that kept its first text would fail.
    status.setUser(QStringLiteral("李四"), false);
    status.setRoomMode(true);
    EXPECT_EQ(status.label(Field::User)->text(), QStringLiteral("用户：李四(观众)"));
    EXPECT_EQ(status.label(Field::RoomMode)->text(), QStringLiteral("主席控制模式"));
}

struct WidthCase {
    const char *label;
    int width;
};

class StatusBarFit : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(StatusBarFit, WholeTextsStayAndCountersGiveWayFromTheRight)
{
    QStatusBar bar;
    MeetingStatusBar status(bar, 1920);
    status.setUser(QStringLiteral("一个很长的名字"), true);
    status.setRoomMode(true);
    // Fitting comes after the texts are set, so the long name is what has to find room.
    status.fit(GetParam().width);

    const QFontMetrics metrics(bar.font());
    // Stays true once a counter is found hidden; this relies on kFields listing the counters from
    // left to right.
    bool counterHidden = false;
    int shownCounters = 0;
    for (const MeetingStatusBar::FieldRule &rule : MeetingStatusBar::kFields) {
        QLabel *label = status.label(rule.field);
        if (rule.fit == Fit::WholeText) {
            EXPECT_FALSE(label->isHidden());
            EXPECT_GE(label->maximumWidth(), metrics.horizontalAdvance(label->text()))
                << "a whole text is cut: " << label->text().toStdString();
            continue;
        }
        // The bar is never shown here, so isVisible() would be false for every label; isHidden()
        // tells only of those hidden explicitly.
        if (label->isHidden()) {
            counterHidden = true;
            continue;
        }
        EXPECT_FALSE(counterHidden) << "a counter shows right of a hidden one";
        ++shownCounters;
    }
    // Of the widths below only 1920 must show all seven counters; 1024 and 640 must each lose at
    // least one.
    if (GetParam().width >= 1800)
        EXPECT_EQ(shownCounters, 7);
    else
        EXPECT_LT(shownCounters, 7);
}

// The label ends the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Widths, StatusBarFit,
                         ::testing::Values(WidthCase{"Wide", 1920}, WidthCase{"Laptop", 1024},
                                           WidthCase{"Narrow", 640}),
                         [](const ::testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.label); });

} // namespace
