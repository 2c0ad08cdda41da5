// The media dialogs on the session, under Qt offscreen: local screen
// settings, the rotation dialogs, the peer-to-peer request and the loss
// statistics.
#include "config.h"
#include "gbktext.h"
#include "lostpacketdialog.h"
#include "modalwatcher.h"
#include "p2pconnectdialog.h"
#include "screencap.h"
#include "screensettingdialog.h"
#include "selturnvideodialog.h"
#include "sentframes.h"
#include "testfolders.h"
#include "turnvideodialog.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Drives the dialogs through their widgets, found by object name, and checks what reaches the
// other side: stored keys, session fields, window bindings, outgoing frames and label texts.
// Everything works on the one global zembrica, so fixtures and test bodies put the fields they
// depend on into a known state first. Slots and buttons are triggered directly instead of waiting
// for timers, and waitFor runs where a message box has to show up. A misspelt object name makes
// the lookup return null, and the test then crashes at the first use.
template <typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Replaces the room's list instead of adding to it, so a test can call it again to play people
// leaving. Ids follow the order of names from 1 up: for {"1甲", "3丙"}, 1甲 gets 1 and 3丙 gets 2.
// Names go into the record as GBK bytes in a fixed-size field.
void setUsers(const QStringList &names)
{
    zembrica->roomUserLists().clearUsers();
    int id = 1;
    for (const QString &name : names) {
        CPlayerData user{};
        user.userId = id++;
        GbkText::writeField(user.userName, sizeof(user.userName), name);
        zembrica->roomUserLists().appendUser(user);
    }
}

// ---------------------------------------------------------------------------
// Local screen settings

struct ScreenCase {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char *name;
    int sessionRate;
    int sessionQuality;
    const char *chosenRate;   // nullptr: leave what the dialog shows
    // The marker is -2 because -1 is a real index of a combo box, meaning that nothing is
    // selected.
    int chosenQualityIndex;   // -2: leave what the dialog shows
    int chosenRange;          // 0 whole desktop, 1 the video area
    const char *shownRate;
    // -1 when the session's level has no entry in the list.
    int shownQualityIndex;
    const char *storedRate;
    const char *storedQuality; // nullptr: the key is not written
    int sessionQualityAfter;
};

class ScreenSettings : public ::testing::TestWithParam<ScreenCase>
{
protected:
    // Has to exist before the body opens a Config: the checks for missing keys hold only if no
    // earlier case left fps_screen or quality_screen behind.
    TestFolders folders_;
};

TEST_P(ScreenSettings, StoreTheirKeysAndSwitchTheGrabber)
{
    const ScreenCase &c = GetParam();
    // The session is filled before the dialog is made, because the texts checked right after
    // construction come from these two fields.
    zembrica->streamSettings().screenFrameRate = c.sessionRate;
    zembrica->streamSettings().screenQuality = c.sessionQuality;
    // The page source yields nothing, as this test reads back only the grabber's choice of area
    // and needs no picture.
    screenCap grabber(zembrica->mediaChannels().screenLink(), [] { return std::optional<GrabPage>(); });
    int applied = 0;
    ScreenSettingDialog dialog(zembrica->streamSettings(), grabber, [&applied] { ++applied; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("本地屏幕设置"));
    EXPECT_EQ(dialog.size(), QSize(334, 221));
    auto *rate = child<QComboBox>(&dialog, "fpscomboBox");
    auto *quality = child<QComboBox>(&dialog, "qulitycomboBox");
    auto *range = child<QComboBox>(&dialog, "aroundcomboBox");
    EXPECT_EQ(rate->currentText(), QString::fromUtf8(c.shownRate));
    EXPECT_EQ(quality->currentIndex(), c.shownQualityIndex);
    EXPECT_EQ(range->currentIndex(), 0) << "the grabber starts on the whole desktop";

    if (c.chosenRate)
        rate->setCurrentText(QString::fromUtf8(c.chosenRate));
    if (c.chosenQualityIndex != -2)
        quality->setCurrentIndex(c.chosenQualityIndex);
    range->setCurrentIndex(c.chosenRange);
    child<QPushButton>(&dialog, "pushButton")->click();

    // Opened after the click, so that it reads what the dialog has stored by then.
    Config config;
    EXPECT_EQ(config.Get(QStringLiteral("fps_screen")).toString(), QString::fromUtf8(c.storedRate));
    if (c.storedQuality)
        EXPECT_EQ(config.Get(QStringLiteral("quality_screen")).toString(), QString::fromUtf8(c.storedQuality));
    else
        EXPECT_FALSE(config.Get(QStringLiteral("quality_screen")).isValid());
    // The text stored and the number in the session must agree: "8" in the settings goes with 8
    // here.
    EXPECT_EQ(zembrica->streamSettings().screenFrameRate, QString::fromUtf8(c.storedRate).toInt());
    EXPECT_EQ(zembrica->streamSettings().screenQuality, c.sessionQualityAfter);
    EXPECT_EQ(grabber.wholeDesktop(), c.chosenRange == 0);
    // Exactly one call of the callback per confirmation; a second one would apply the same
    // settings twice.
    EXPECT_EQ(applied, 1);
}

// In these cases a quality level is the entry's index plus 2: level 2 shows index 0, level 3 index
// 1 and level 4 index 2. So the first case picks index 1 and stores "3", and the second picks
// index 0 and stores "2". Level 9 would be index 7, which the list lacks, hence -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenSettings,
    ::testing::Values(ScreenCase{"MediumQualityStoresThree", 5, 2, "8", 1, 1, "5", 0, "8", "3", 3},
                      ScreenCase{"HighQualityStoresTwo", 10, 4, nullptr, 0, 0, "10", 2, "10", "2", 2},
                      // A hand-edited rate outside 2 to 10 shows "2", which is then stored.
                      ScreenCase{"UnknownRateShowsTwo", 25, 3, nullptr, -2, 0, "2", 1, "2", "3", 3},
                      // A quality level without an entry shows none and is kept.
                      ScreenCase{"UnknownQualityIsKept", 5, 9, nullptr, -2, 1, "5", -1, "5", nullptr, 9}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

TEST(ScreenSettingsCancel, ChangesNothing)
{
    TestFolders folders;
    zembrica->streamSettings().screenFrameRate = 5;
    zembrica->streamSettings().screenQuality = 2;
    screenCap grabber(zembrica->mediaChannels().screenLink(), [] { return std::optional<GrabPage>(); });
    int applied = 0;
    ScreenSettingDialog dialog(zembrica->streamSettings(), grabber, [&applied] { ++applied; });
    // Rate and area are both moved away from their start values, so a cancel that stored or
    // applied anything would show up below as 9 or as a grabber off the whole desktop.
    child<QComboBox>(&dialog, "fpscomboBox")->setCurrentText(QStringLiteral("9"));
    child<QComboBox>(&dialog, "aroundcomboBox")->setCurrentIndex(1);
    child<QPushButton>(&dialog, "cancelpushButton")->click();
    EXPECT_FALSE(Config().Get(QStringLiteral("fps_screen")).isValid());
    EXPECT_EQ(zembrica->streamSettings().screenFrameRate, 5);
    EXPECT_TRUE(grabber.wholeDesktop());
    EXPECT_EQ(applied, 0);
}

// ---------------------------------------------------------------------------
// Rotation dialogs

class RotationDialogs : public ::testing::Test
{
protected:
    // Gives the windows made-up ids, so no real video widgets are needed. They are distinct and
    // not zero, which lets boundName() turn an index back into an id: window 1 is 0x1001.
    void SetUp() override
    {
        for (int i = 0; i < MeetingState::kVideoWindowCount; ++i)
            zembrica->meeting().videoWinIds[i] = 0x1000 + static_cast<std::uint64_t>(i);
        // Starting a rotation requires the chairman's role; the refusal test sets this back to 0
        // for its first case.
        zembrica->roomState().chairman = 1;
        // Deliberately not in name order: the tests can then tell whether a dialog keeps the order
        // of the room, as its list does, or sorts by name, as the rotation does.
        setUsers({QStringLiteral("3丙"), QStringLiteral("1甲"), QStringLiteral("2乙"), QStringLiteral("4丁")});
    }

    // The participant window w is bound to; empty when none.
    static QString boundName(int window)
    {
        // Bindings hold the name as GBK bytes, so it is converted before it is compared with the
        // literals of the tests.
        return GbkText::toUnicode(zembrica->videoBindings().userShownIn(0x1000 + static_cast<std::uint64_t>(window)));
    }

    // Sets the state of every row, ticking the named ones and clearing the rest, so the result
    // doesn't depend on what was ticked before. The order of names has no effect, and a name
    // without a row is passed over silently. The check boxes are widgets laid on the rows, so they
    // are fetched with itemWidget() and not from the items' own check state.
    static void tick(QWidget *dialog, const QStringList &names)
    {
        auto *list = child<QListWidget>(dialog, "listWidget");
        for (int row = 0; row < list->count(); ++row) {
            auto *box = qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
            box->setChecked(names.contains(box->text()));
        }
    }

    // The window counts the dialogs hand to their layout callback, in call order; empty means no
    // layout was asked for.
    std::vector<int> layouts_;
    SentFrames sent_;
};

TEST_F(RotationDialogs, ListOnlyParticipantsWithCameraVideo)
{
    const QByteArray noVideo = GbkText::fromUnicode(QStringLiteral("2乙"));
    // The list of those without video is matched by GBK name, so the name is converted first. 2乙
    // then has to be missing from the dialog although he is in the room.
    zembrica->playLists().add(NameList::NoVideo, noVideo);
    TurnVideoDialog dialog(TurnVideoSession::of(*zembrica), [](int) {});
    auto *list = child<QListWidget>(&dialog, "listWidget");
    QStringList listed;
    for (int row = 0; row < list->count(); ++row)
        listed << qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)))->text();
    // The rows keep the order of the room with 2乙 left out: 3丙 still comes before 1甲.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("3丙"), QStringLiteral("1甲"), QStringLiteral("4丁")}));
    EXPECT_EQ(child<QComboBox>(&dialog, "numbercomboBox")->currentText(), QStringLiteral("4"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "timelineEdit")->text(), QStringLiteral("30"));

    child<QCheckBox>(&dialog, "usercheckBox")->click();
    for (int row = 0; row < list->count(); ++row)
        EXPECT_TRUE(qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)))->isChecked());
}

struct RefusalCase {
    const char *name;
    int chairman;
    QStringList ticked;
    // Text as the user would type it, not a number, so that an empty field can be tested too.
    const char *interval;
    const char *windows;
    bool noFirstWindow;
    const char *message;
};

// RotationDialogs already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RotationRefusal : public RotationDialogs, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RotationRefusal, TellsWhyAndStartsNothing)
{
    const RefusalCase &c = GetParam();
    zembrica->roomState().chairman = c.chairman;
    // Made before the click, so that a box opened while the click is still being handled is
    // caught.
    ModalWatcher boxes;
    TurnVideoDialog dialog(TurnVideoSession::of(*zembrica), [this](int windows) { layouts_.push_back(windows); });
    dialog.show();
    tick(&dialog, c.ticked);
    child<QLineEdit>(&dialog, "timelineEdit")->setText(QString::fromUtf8(c.interval));
    child<QComboBox>(&dialog, "numbercomboBox")->setCurrentText(QString::fromUtf8(c.windows));
    child<QCheckBox>(&dialog, "noonewindowcheckBox")->setChecked(c.noFirstWindow);
    child<QPushButton>(&dialog, "turnvideopushButton")->click();
    // The box may turn up only once events are processed, so the test waits for its text before
    // reading it.
    EXPECT_TRUE(waitFor([&boxes] { return !boxes.texts().isEmpty(); }, 5s));
    EXPECT_EQ(boxes.texts().value(0), QString::fromUtf8(c.message));
    EXPECT_EQ(boxes.titles().value(0), QStringLiteral("提示"));
    // A refusal has to come before any effect: no layout change, no running rotation, no stream
    // selected, and the dialog stays open for the user to correct the entry.
    EXPECT_TRUE(layouts_.empty());
    EXPECT_FALSE(dialog.isTurning());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(sent_.ofType(Wire::SelectStream).empty());
}

// Each case breaks one condition and keeps the others valid, so the message can be traced to that
// condition. In the last one a single window is to be filled while the first is left out, which
// leaves 1 - 1 = 0 windows to rotate.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationRefusal,
    ::testing::Values(
        RefusalCase{"NotChairman", 0, {"1甲", "2乙"}, "5", "2", false, "主席才具有该权限"},
        RefusalCase{"NoInterval", 1, {"1甲", "2乙"}, "", "2", false, "请输入视频轮巡间隔时间"},
        RefusalCase{"OneParticipant", 1, {"1甲"}, "5", "2", false, "选择视频轮巡的用户数需要大于2 "},
        RefusalCase{"FirstWindowKeptOfOne", 1, {"1甲", "2乙"}, "5", "1", true, "不轮巡第一个窗口必须轮巡的数量大于1 "}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(RotationDialogs, RotationSwapsTwoParticipantsAtEveryStepUntilStopped)
{
    // Allocated on the heap because the dialog deletes itself after a stop. QPointer turns null at
    // that moment, where a plain pointer would dangle and could not be checked at the end.
    QPointer<TurnVideoDialog> dialog =
        new TurnVideoDialog(TurnVideoSession::of(*zembrica), [this](int windows) { layouts_.push_back(windows); });
    dialog->show();
    tick(dialog, {QStringLiteral("2乙"), QStringLiteral("1甲")});
    child<QComboBox>(dialog, "numbercomboBox")->setCurrentText(QStringLiteral("2"));
    // An interval of 0 would select anew at every pass of the event loop.
    child<QLineEdit>(dialog, "timelineEdit")->setText(QStringLiteral("0"));
    child<QPushButton>(dialog, "turnvideopushButton")->click();

    EXPECT_EQ(layouts_, std::vector<int>{2});
    EXPECT_TRUE(dialog->isTurning());
    // Starting hides the dialog but keeps the object, since its timer drives the steps that
    // follow.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(child<QPushButton>(dialog, "turnvideopushButton")->isEnabled());
    ASSERT_NE(dialog->timer(), nullptr);
    // The 0 entered above has been raised to one second, as the timer counts in milliseconds.
    EXPECT_EQ(dialog->timer()->interval(), 1000);
    EXPECT_EQ(boundName(0), QStringLiteral("1甲"));
    EXPECT_EQ(boundName(1), QStringLiteral("2乙"));

    // Runs one step by the slot's name without waiting for the timer. The name is looked up at run
    // time, so after a rename this still compiles but does nothing, and the bindings checked next
    // stay as they were.
    QMetaObject::invokeMethod(dialog, "OnTureVideoTimer");
    // With as many windows as participants, carrying on after the last name shown would give 1甲,
    // 2乙 again. The step has to shift by one more, so that the two change places.
    EXPECT_EQ(boundName(0), QStringLiteral("2乙"));
    EXPECT_EQ(boundName(1), QStringLiteral("1甲"));

    // 2乙 leaves: the step passes him over.
    setUsers({QStringLiteral("1甲"), QStringLiteral("3丙")});
    // 3丙 is in the room but was not ticked at the start, so he doesn't fill the gap. With 1甲 the
    // only one left, he is shown in both windows.
    QMetaObject::invokeMethod(dialog, "OnTureVideoTimer");
    EXPECT_EQ(boundName(0), QStringLiteral("1甲"));
    EXPECT_EQ(boundName(1), QStringLiteral("1甲"));

    // Everybody chosen left: the step ends, the windows keep their pictures.
    setUsers({QStringLiteral("3丙")});
    // With nobody left to show, the step has to return and not go on looking for a name, and it
    // must not clear the bindings either.
    QMetaObject::invokeMethod(dialog, "OnTureVideoTimer");
    EXPECT_EQ(boundName(0), QStringLiteral("1甲"));

    child<QPushButton>(dialog, "stoppushButton")->click();
    // deleteLater() takes effect only when events are delivered, and no event loop runs here, so
    // the deletion is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "a stopped rotation is made anew next time";
    // Stopping also releases the windows, unlike a step that finds nobody.
    EXPECT_TRUE(boundName(0).isEmpty());
    EXPECT_TRUE(boundName(1).isEmpty());
}

TEST_F(RotationDialogs, FirstWindowKeptStillTakesItsTurn)
{
    // May live on the stack because this test never presses stop, which would make the dialog
    // delete itself.
    TurnVideoDialog dialog(TurnVideoSession::of(*zembrica), [](int) {});
    dialog.show();
    tick(&dialog, {QStringLiteral("1甲"), QStringLiteral("2乙"), QStringLiteral("3丙")});
    child<QComboBox>(&dialog, "numbercomboBox")->setCurrentText(QStringLiteral("2"));
    child<QCheckBox>(&dialog, "noonewindowcheckBox")->setChecked(true);
    child<QPushButton>(&dialog, "turnvideopushButton")->click();
    // The names are sorted to 1甲, 2乙, 3丙. 1甲 falls on window 0, which is left alone, so he is not
    // shown this time, and 2乙 gets window 1.
    EXPECT_TRUE(boundName(0).isEmpty());
    EXPECT_EQ(boundName(1), QStringLiteral("2乙"));
    // The next pair is 3丙 and, wrapping round, 1甲. 3丙 uses up the turn of window 0 unseen and 1甲
    // lands in window 1. If window 0 took no turn, 3丙 would be here instead.
    QMetaObject::invokeMethod(&dialog, "OnTureVideoTimer");
    EXPECT_TRUE(boundName(0).isEmpty());
    EXPECT_EQ(boundName(1), QStringLiteral("1甲"));
}

TEST_F(RotationDialogs, OneOffAssignmentFillsTheWindowsOnceAndCloses)
{
    QPointer<SelTurnVideoDialog> dialog =
        new SelTurnVideoDialog(TurnVideoSession::of(*zembrica), [this](int windows) { layouts_.push_back(windows); });
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("视频非同步切换"));
    dialog->show();
    tick(dialog, {QStringLiteral("1甲"), QStringLiteral("3丙")});
    child<QComboBox>(dialog, "numbercomboBox")->setCurrentText(QStringLiteral("4"));
    child<QPushButton>(dialog, "turnvideopushButton")->click();
    EXPECT_EQ(layouts_, std::vector<int>{4});
    EXPECT_FALSE(dialog->isVisible());
    // Two names spread over four windows repeat from the start: window w shows name w % 2, so
    // window 2 has 1甲 again.
    const QStringList expected = {QStringLiteral("1甲"), QStringLiteral("3丙"), QStringLiteral("1甲"),
                                  QStringLiteral("3丙")};
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(boundName(w), expected[w]) << "window " << w;
    // The dialog is hidden by now, but click() works on a hidden button as long as it is enabled.
    // This releases the windows and deletes the dialog.
    child<QPushButton>(dialog, "stoppushButton")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(boundName(0).isEmpty());
}

// ---------------------------------------------------------------------------
// Peer-to-peer link

class PeerLinkDialog : public ::testing::Test
{
protected:
    // The local user stands in the middle of the list, so leaving him out has to go by name and
    // not by position.
    void SetUp() override
    {
        zembrica->setOwnName(QStringLiteral("主席"));
        // Two different bytes, to show that the request carries just the low one: 0x1203 goes out
        // as 0x03.
        zembrica->roomState().roomId = 0x1203;
        zembrica->roomState().chairman = 1;
        setUsers({QStringLiteral("甲"), QStringLiteral("主席"), QStringLiteral("乙")});
    }

    // (open, room byte, name) of every message 59 sent.
    std::vector<std::tuple<int, int, QString>> requests() const
    {
        std::vector<std::tuple<int, int, QString>> seen;
        for (const SentFrames::Frame &frame : sent_.ofType(Wire::PeerLink)) {
            EXPECT_EQ(frame.payload.size(), 76);
            // Works on a copy in which the known parts are blanked: bytes 0 and 2 and the name in
            // bytes 8 to 37. What remains must equal 76 zero bytes, so a stray value anywhere else
            // is noticed.
            QByteArray others = frame.payload;
            others[0] = 0;
            others[2] = 0;
            others.replace(8, 30, QByteArray(30, '\0'));
            EXPECT_EQ(others, QByteArray(76, '\0')) << "bytes the request does not fill are zero";
            // Goes through unsigned char because a plain char may be signed, and a room byte from
            // 0x80 up would then come out negative.
            seen.emplace_back(static_cast<unsigned char>(frame.payload[0]), static_cast<unsigned char>(frame.payload[2]),
                              GbkText::readFieldUnicode(frame.payload.constData() + 8, 30));
        }
        return seen;
    }

    SentFrames sent_;
};

TEST_F(PeerLinkDialog, ListsEverybodyButTheLocalUser)
{
    P2PConnectDialog dialog(DialogSession::of(*zembrica));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("点对点视频连线"));
    EXPECT_EQ(dialog.size(), QSize(327, 104));
    QStringList listed;
    for (int i = 0; i < dialog.userComboBox()->count(); ++i)
        listed << dialog.userComboBox()->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
}

TEST_F(PeerLinkDialog, ClosingNamesTheParticipantThatWasLinked)
{
    auto dialog = std::make_unique<P2PConnectDialog>(DialogSession::of(*zembrica));
    auto *connect = child<QPushButton>(dialog.get(), "pushButton");
    auto *cancel = child<QPushButton>(dialog.get(), "pushButton_2");
    cancel->click();
    EXPECT_TRUE(requests().empty()) << "nothing to close before a link was asked for";

    dialog->userComboBox()->setCurrentText(QStringLiteral("乙"));
    connect->click();
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(dialog->linkOpen());
    // Moves the selection while the link to 乙 is open. The closing request must name the one who
    // was linked, so the dialog has to remember him and not read the combo box again.
    dialog->userComboBox()->setCurrentText(QStringLiteral("甲"));
    cancel->click();
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(dialog->linkOpen());

    // Closing the window while a link is requested ends it.
    connect->click();
    dialog->close();
    // Two pairs of opening and closing, each with the same name in both halves. The first cancel,
    // pressed before a link existed, left no entry.
    EXPECT_EQ(requests(), (std::vector<std::tuple<int, int, QString>>{
                              {1, 0x03, QStringLiteral("乙")}, {0, 0x03, QStringLiteral("乙")},
                              {1, 0x03, QStringLiteral("甲")}, {0, 0x03, QStringLiteral("甲")}}));
}

TEST_F(PeerLinkDialog, OnlyTheChairmanMayLink)
{
    zembrica->roomState().chairman = 0;
    ModalWatcher boxes;
    P2PConnectDialog dialog(DialogSession::of(*zembrica));
    child<QPushButton>(&dialog, "pushButton")->click();
    EXPECT_TRUE(waitFor([&boxes] { return !boxes.texts().isEmpty(); }, 5s));
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("主席才具有打开点对点视频连线权限"));
    EXPECT_TRUE(requests().empty());
    // A refused click leaves the button usable, as no link was opened that would have to be closed
    // first.
    EXPECT_TRUE(child<QPushButton>(&dialog, "pushButton")->isEnabled());
}

// ---------------------------------------------------------------------------
// Loss statistics

TEST(LossRates, WholeNumberDivisionWithTwoDecimals)
{
    // Integer division comes first and the decimals are only appended: 3 * 100 / 7 is 42, not
    // 42.86.
    EXPECT_EQ(LostPacketDialog::rateText(3, 7), QStringLiteral("42.00%"));
    // A total of zero gives a zero rate in place of a division by zero, even with losses counted
    // as in the next line.
    EXPECT_EQ(LostPacketDialog::rateText(0, 0), QStringLiteral("0.00%"));
    EXPECT_EQ(LostPacketDialog::rateText(5, 0), QStringLiteral("0.00%"));
    EXPECT_EQ(LostPacketDialog::rateText(12, 100), QStringLiteral("12.00%"));
    EXPECT_EQ(LostPacketDialog::rateText(7, 7), QStringLiteral("100.00%"));
}

TEST(LossDialog, ShowsTheCountsAfterThirtyOneSecondsAndStartsAgain)
{
    zembrica->statistics().receivedVideoFrames = 99; // cleared when the dialog is made
    LostPacketDialog dialog(zembrica->statistics());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据传输率统计"));
    EXPECT_EQ(zembrica->statistics().receivedVideoFrames, 0);
    EXPECT_EQ(dialog.timer()->interval(), 1000);
    auto *received = child<QLabel>(&dialog, "ALLLOSTPACKET_STATIC_label");
    EXPECT_EQ(received->text(), QStringLiteral("正在统计，请等待30秒"));
    EXPECT_EQ(child<QLabel>(&dialog, "label_time")->text(), QStringLiteral("30"));

    // Set after construction because making the dialog clears the counts.
    zembrica->statistics().receivedVideoFrames = 7;
    zembrica->statistics().lostInTransmission = 3;
    zembrica->statistics().lostInProcessing = 1;
    zembrica->statistics().audioPeriods = 50;
    // Calls the slot by hand in place of thirty real seconds. The countdown goes from 30 to 0
    // without touching the figures, which is why the waiting text is still there afterwards.
    for (int second = 1; second <= 30; ++second)
        dialog.onOneSecond();
    EXPECT_EQ(child<QLabel>(&dialog, "label_time")->text(), QStringLiteral("0"));
    EXPECT_EQ(received->text(), QStringLiteral("正在统计，请等待30秒"));
    dialog.onOneSecond(); // the 31st second refreshes
    EXPECT_EQ(child<QLabel>(&dialog, "label_time")->text(), QStringLiteral("30"));
    EXPECT_EQ(received->text(), QStringLiteral("7个"));
    EXPECT_EQ(child<QLabel>(&dialog, "LOSTPACKETS_label")->text(), QStringLiteral("3个"));
    EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTPACKETS_label")->text(), QStringLiteral("1个"));
    EXPECT_EQ(child<QLabel>(&dialog, "LOSTPACKET_label")->text(), QStringLiteral("42.00%"));
    // 1 * 100 / 7 is 14 in whole numbers.
    EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTPACKET_label")->text(), QStringLiteral("14.00%"));
    EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTAUDIOPACKET_label")->text(), QStringLiteral("0.00%"));
    // The refresh also empties the counters, so the next period is counted on its own and not
    // added to this one.
    EXPECT_EQ(zembrica->statistics().receivedVideoFrames, 0);
    EXPECT_EQ(zembrica->statistics().lostInTransmission, 0);
    EXPECT_EQ(zembrica->statistics().lostInProcessing, 0);
    EXPECT_EQ(zembrica->statistics().audioPeriods, 0);

    // A period without video shows 0.00% for both video rates.
    dialog.GetLostStatus();
    EXPECT_EQ(received->text(), QStringLiteral("0个"));
    EXPECT_EQ(child<QLabel>(&dialog, "LOSTPACKET_label")->text(), QStringLiteral("0.00%"));
    EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTPACKET_label")->text(), QStringLiteral("0.00%"));
}

// The dialog's figures are of received video: own pictures dropped on the
// way out keep their own count and leave the rates alone.
struct LossFigures {
    // One row of the table: the counts put into the session and the two rates they must lead to.
    std::int64_t received, lostInTransmission, lostInProcessing, ownDropped;
    const char *transmissionRate, *processingRate;
};

TEST(LossDialog, RatesAreOfReceivedVideoWhateverOwnPicturesWereDropped)
{
    // The own pictures would show up if they entered the total: in the second row 3 of 10 is 30,
    // while 3 of 10 + 30 would be 7. The third row has own drops but nothing received, so its
    // rates stay at zero.
    const LossFigures table[] = {
        {10, 0, 0, 30, "0.00%", "0.00%"},
        {10, 3, 10, 30, "30.00%", "100.00%"},
        {0, 0, 0, 50, "0.00%", "0.00%"},
        {7, 3, 1, 0, "42.00%", "14.00%"},
    };
    // One dialog serves the whole table; each row overwrites the counts it uses before the figures
    // are refreshed.
    LostPacketDialog dialog(zembrica->statistics());
    for (const LossFigures &figures : table) {
        SCOPED_TRACE(figures.received);
        MediaStatistics &statistics = zembrica->statistics();
        statistics.receivedVideoFrames = figures.received;
        statistics.lostInTransmission = figures.lostInTransmission;
        statistics.lostInProcessing = figures.lostInProcessing;
        statistics.sentVideoDropped = figures.ownDropped;
        dialog.GetLostStatus();
        EXPECT_EQ(child<QLabel>(&dialog, "LOSTPACKET_label")->text(), QString::fromUtf8(figures.transmissionRate));
        EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTPACKET_label")->text(), QString::fromUtf8(figures.processingRate));
        EXPECT_EQ(child<QLabel>(&dialog, "RUNLOSTPACKETS_label")->text(),
                  QString::number(figures.lostInProcessing) + QStringLiteral("个"));
        EXPECT_EQ(statistics.sentVideoDropped, figures.ownDropped) << "the own count is the status bar's";
        // The dialog doesn't reset this counter, so the test does, to leave nothing behind in the
        // shared session for later tests.
        statistics.sentVideoDropped = 0;
    }
}

} // namespace
