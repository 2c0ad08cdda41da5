// The sign-in pages on their own, over a stand-in for the meeting window's
// sign-in: the start page's durations, start, countdown and ends, the record
// page's refresh (also of a name added by another thread), and the history
// page's rows, clicks and clearing.
#include "customevents.h"
#include "recordevents.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "sign.h"
#include "signhistroyrecorddialog.h"
#include "signrecorddialog.h"
#include "signstartdialog.h"
#include "signtabdialog.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Sign-in records keep their texts as GBK bytes in a std::string, so text written here as a
// QString passes through this before it is stored or compared.
std::string gbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

// Reads the display text of each column, so a whole row compares as one list. A model without
// columns gives an empty list, and a row that does not exist gives empty cells.
QStringList row(const QAbstractItemModel *model, int r)
{
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->index(r, c).data().toString();
    return cells;
}

// The meeting window's side of a sign-in, recording what the page asks of it.
class SignPages : public ::testing::Test
{
protected:
    // Runs before the test body, so the window is published and the room is 7 by the time a page
    // is made.
    void SetUp() override
    {
        zembrica->publishMainWindow(&window_);
        zembrica->roomState().roomId = 7;
    }
    // The published pointer leads to a member of this fixture, which is destroyed after TearDown,
    // so it has to be withdrawn here.
    void TearDown() override { zembrica->withdrawMainWindow(&window_); }

    // The callbacks capture the fixture and the page works on choices_ itself, which is why the
    // tests can read the page's effect from it. A page made with this host must not outlive the
    // fixture.
    SignHost host()
    {
        return SignHost{choices_,
                        [this] {
                            // The start callback leaves sign().state alone. A test that finds it
                            // at 1 after a start therefore sees a change made outside this
                            // callback.
                            ++starts_;
                            zembrica->records().sign().record().Clear();
                            zembrica->records().sign().record().BeginSign();
                            // The second argument 1 marks the chair: the record page shows such a
                            // user as 张三(主席), and one added with 0 by the bare name.
                            zembrica->records().sign().record().AddUser(gbk(QStringLiteral("张三")), 1);
                        },
                        [this] { ++counters_; },
                        [this] {
                            // Mirrors an end of the sign-in on the window's side: the state goes
                            // to -1, the record is finished, and the choices and their second
                            // count are reset.
                            ++closes_;
                            zembrica->records().sign().state = -1;
                            zembrica->records().sign().record().FinishSign();
                            choices_.restoreDefaults();
                            choices_.resetCount();
                        }};
    }

    // Notices travel as posted events, so the queue is flushed before they are read. Taking them
    // also empties the list, which lets a test drop earlier notices by calling this and ignoring
    // the result.
    QStringList notices()
    {
        QCoreApplication::sendPostedEvents();
        return window_.takeNotices();
    }

    StubSessionWindow window_;
    SentFrames sent_;
    SignInChoices choices_;
    // How often the page called each of the three callbacks in host().
    int starts_ = 0;
    int counters_ = 0;
    int closes_ = 0;
};

// findChild gives null for an unknown name and the callers use the result at once, so the names
// must match the page's form.
QRadioButton *radio(QWidget *page, const char *name)
{
    return page->findChild<QRadioButton *>(QString::fromLatin1(name));
}

QPushButton *beginButton(QWidget *page)
{
    return page->findChild<QPushButton *>(QStringLiteral("begin_sign_pushButton"));
}

// One step from a duration already set to another one chosen by a click, with the button and the
// countdown expected before and after.
struct DurationCase {
    const char *name;
    int shownDuration;     // the window's duration when the page is made
    const char *shownRadio;
    // The middle one of the three countdown texts. It has two digits and is 00 when there is no
    // limit.
    const char *shownMinutes;
    const char *clicked;   // then this button
    // In seconds, with -1 for no limit.
    int chosenDuration;
    const char *chosenMinutes;
};

class Durations : public SignPages, public ::testing::WithParamInterface<DurationCase>
{
};

TEST_P(Durations, ShownAndChosen)
{
    const DurationCase &c = GetParam();
    // Set before the page is made, because it is the construction that has to pick the button and
    // the countdown from the choices.
    choices_.setDurationSeconds(c.shownDuration);
    SignStartDialog page(DialogSession::of(*zembrica), host());
    EXPECT_TRUE(radio(&page, c.shownRadio)->isChecked());
    EXPECT_EQ(page.countdown(), (QStringList{"00", c.shownMinutes, "00"}));
    // The click must change both the shared choices and the display. In the first case
    // radioButton_2 turns 60 into 300 seconds and 00 01 00 into 00 05 00.
    radio(&page, c.clicked)->click();
    EXPECT_EQ(choices_.durationSeconds(), c.chosenDuration);
    EXPECT_TRUE(radio(&page, c.clicked)->isChecked());
    EXPECT_EQ(page.countdown(), (QStringList{"00", c.chosenMinutes, "00"}));
}

// The durations form a ring, 60 to 300 to 900 to -1 and back to 60, so each button is tested once
// as the one shown and once as the one clicked.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Durations,
    ::testing::Values(DurationCase{"one_to_five", 60, "radioButton", "01", "radioButton_2", 300, "05"},
                      DurationCase{"five_to_fifteen", 300, "radioButton_2", "05", "radioButton_3", 900, "15"},
                      DurationCase{"fifteen_to_unlimited", 900, "radioButton_3", "15", "radioButton_4", -1, "00"},
                      DurationCase{"unlimited_to_one", -1, "radioButton_4", "00", "radioButton", 60, "01"}),
    [](const ::testing::TestParamInfo<DurationCase> &info) { return std::string(info.param.name); });

// Follows one limited sign-in from the start through the locked duration and a tick to its end by
// the window's count.
TEST_F(SignPages, StartCutsTheContentAtACharacterAndCountsDown)
{
    SignStartDialog page(DialogSession::of(*zembrica), host());
    // 2500 characters are 5000 GBK bytes: the field keeps 4999, a whole character less.
    page.findChild<QTextEdit *>(QStringLiteral("sign_textEdit"))->setPlainText(QString(2500, QChar(0x4F1A)));
    beginButton(&page)->click();
    EXPECT_EQ(starts_, 1);
    // The duration is still the default 60, which is a limit, so the countdown callback is called.
    // With -1 it is not.
    EXPECT_EQ(counters_, 1);
    EXPECT_EQ(zembrica->records().sign().state.load(), 1);
    EXPECT_TRUE(choices_.isAutomatic());
    EXPECT_EQ(beginButton(&page)->text(), QStringLiteral("结束签到"));
    // 2499 characters take 4998 bytes. A cut at exactly 4999 bytes would leave half a character at
    // the end.
    EXPECT_EQ(zembrica->records().sign().record().content(), gbk(QString(2499, QChar(0x4F1A))));
    // The choices keep the shortened text too, and a page made later fills its text box from them.
    EXPECT_EQ(choices_.gbkContent(), zembrica->records().sign().record().content());
    EXPECT_EQ(notices().filter(QStringLiteral("开始会议签到")).size(), 1);

    // The duration stays while it runs.
    radio(&page, "radioButton_2")->click();
    // A click alone would move the mark to radioButton_2, so the page has to put it back as well
    // as refuse the new duration.
    EXPECT_TRUE(radio(&page, "radioButton")->isChecked());
    EXPECT_EQ(choices_.durationSeconds(), 60);

    // The page does not count by itself: the seconds pass in the choices and OnTimeCheck shows
    // what is left, 60 - 15 = 45. Calling it directly spares the test a real wait.
    for (int second = 0; second < 15; ++second)
        choices_.countSecond();
    page.OnTimeCheck();
    EXPECT_EQ(page.countdown(), (QStringList{"00", "00", "45"}));

    // The window's count reached the end: the next tick resets the page.
    zembrica->records().sign().state = -1;
    // The duration was 60 throughout, so it is moved to 300 first. Otherwise the reset to 60
    // checked below would prove nothing.
    choices_.setDurationSeconds(300);
    page.OnTimeCheck();
    // After a count that ran out the display stays at zero although the duration is 60 again. An
    // early end shows 00 01 00 instead.
    EXPECT_EQ(page.countdown(), (QStringList{"00", "00", "00"}));
    EXPECT_EQ(beginButton(&page)->text(), QStringLiteral("开始签到"));
    EXPECT_EQ(choices_.durationSeconds(), 60);
    EXPECT_TRUE(radio(&page, "radioButton")->isChecked());
    // Setting the shared state to -1 above did not touch the record, which has a state of its own,
    // so it is checked separately.
    EXPECT_EQ(zembrica->records().sign().record().state(), 0);
}

TEST_F(SignPages, WithoutLimitNoCountRunsAndEmptyContentStaysEmpty)
{
    choices_.setDurationSeconds(-1);
    // Stands for the text of an earlier sign-in, which a new page offers again in its text box.
    choices_.setGbkContent(gbk(QStringLiteral("上次的内容")));
    SignStartDialog page(DialogSession::of(*zembrica), host());
    auto *content = page.findChild<QTextEdit *>(QStringLiteral("sign_textEdit"));
    EXPECT_EQ(content->toPlainText(), QStringLiteral("上次的内容"));
    content->clear();
    page.findChild<QComboBox *>(QStringLiteral("sign_type_comboBox"))->setCurrentIndex(0);
    beginButton(&page)->click();
    // With -1 there is nothing to count down, so the page must not ask the window for a countdown.
    EXPECT_EQ(counters_, 0);
    EXPECT_EQ(page.countdown(), (QStringList{"00", "00", "00"}));
    // The record takes the empty text as it is, while the choices keep the old one. Emptying the
    // box affects this sign-in but not what the next page offers.
    EXPECT_TRUE(zembrica->records().sign().record().content().empty());
    EXPECT_EQ(choices_.gbkContent(), gbk(QStringLiteral("上次的内容"))) << "the last content given stays";
}

TEST_F(SignPages, EarlyEndAsksAndResetsToOneMinute)
{
    // Neither the duration nor the text is at its reset value, so both resets can be seen after
    // the end.
    choices_.setDurationSeconds(900);
    SignStartDialog page(DialogSession::of(*zembrica), host());
    page.findChild<QTextEdit *>(QStringLiteral("sign_textEdit"))->setPlainText(QStringLiteral("内容"));
    beginButton(&page)->click();
    // Drops the notice of the start, so that the count at the end covers the later ones.
    notices();
    {
        // The box is modal, so the watcher must exist before the click. The block ends it before a
        // second watcher gives the other answer.
        ModalWatcher boxes(QStringLiteral("否"));
        beginButton(&page)->click();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否提前结束会议签到")});
    }
    // Answering no leaves the sign-in running: the close callback is not called and the state
    // stays 1.
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(zembrica->records().sign().state.load(), 1);

    ModalWatcher boxes(QStringLiteral("是"));
    beginButton(&page)->click();
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(zembrica->records().sign().state.load(), -1);
    EXPECT_EQ(choices_.durationSeconds(), 60);
    EXPECT_TRUE(radio(&page, "radioButton")->isChecked());
    EXPECT_EQ(page.countdown(), (QStringList{"00", "01", "00"}));
    EXPECT_TRUE(page.findChild<QTextEdit *>(QStringLiteral("sign_textEdit"))->toPlainText().isEmpty());
    EXPECT_EQ(beginButton(&page)->text(), QStringLiteral("开始签到"));
    EXPECT_EQ(notices().filter(QStringLiteral("结束会议签到")).size(), 1);
}

TEST_F(SignPages, RecordShowsTheRunningSignInAndANewcomerWithinASecond)
{
    SignRecordDialog page(DialogSession::of(*zembrica));
    page.OnRefleshSign();
    // The refresh is called by hand, so this does not depend on the page's timer.
    EXPECT_EQ(page.table()->model()->rowCount(), 0) << "empty before the first sign-in";

    CSignData &record = zembrica->records().sign().record();
    record.Clear();
    record.BeginSign();
    record.AddUser(gbk(QStringLiteral("张三")), 1);
    record.AddUser(gbk(QStringLiteral("李四")), 0);
    record.AddContent(gbk(QStringLiteral("周会")));
    page.OnRefleshSign();
    // The columns are the start time, the number of users and the state. Both the chair and the
    // ordinary user count, hence 2.
    EXPECT_EQ(row(page.table()->model(), 0),
              (QStringList{QString::fromStdString(record.signTime()), "2", QStringLiteral("正在签到")}));
    EXPECT_EQ(page.contentEdit()->toPlainText(), QStringLiteral("周会"));
    EXPECT_EQ(page.userEdit()->toPlainText(), QStringLiteral("张三(主席),李四"));

    // The receive thread signs a newcomer in; the page's own timer shows it.
    std::thread([&record] { record.AddUser(gbk(QStringLiteral("王五")), 0); }).join();
    EXPECT_TRUE(waitFor([&] { return page.userEdit()->toPlainText().endsWith(QStringLiteral(",王五")); }, 2s));
    record.FinishSign();
    // value(2) gives an empty string when the row is missing, so polling is harmless even while
    // the table is being rebuilt.
    EXPECT_TRUE(waitFor([&] { return row(page.table()->model(), 0).value(2) == QStringLiteral("签到结束"); }, 2s));
    EXPECT_EQ(row(page.table()->model(), 0).value(1), QStringLiteral("3"));
}

// The pages sit inside tabs, and a QDialog hides itself on Escape. Such a page would leave an
// empty tab behind, so the key has to close the outer window instead.
TEST_F(SignPages, EscapeOnAPageClosesTheWindowAndKeepsThePage)
{
    SignTabDialog window(DialogSession::of(*zembrica), host());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("会议签到"));
    EXPECT_EQ(window.size(), QSize(640, 378));
    ASSERT_EQ(window.tabs()->count(), 3);
    EXPECT_EQ(window.tabs()->tabText(2), QStringLiteral("签到历史"));
    window.show();
    QTest::keyClick(window.startPage(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // The window is hidden by now, so isVisible would be false in either case. isVisibleTo asks
    // whether the page would show once the window does.
    EXPECT_TRUE(window.startPage()->isVisibleTo(&window)) << "the page hid itself inside its tab";
}

// Makes a record by writing a document with one sign-in and reading it back, so the pages get what
// the parser produces. at(0) throws if nothing was read, which fails the test at this point.
CSignData historyRecord(const QString &time, int number, const QString &content, const QString &names)
{
    CSignDataMessage document;
    document.Init();
    document.AddSignInfo("7", time.toStdString(), std::to_string(number), gbk(content), gbk(names));
    document.FininshAdd();
    std::vector<CSignData> records;
    CSignDataMessage().GetSignInfo(document.GetDoc(), records);
    return records.at(0);
}

TEST_F(SignPages, HistoryRowsClicksAndClearing)
{
    SignHistroyRecordDialog page(DialogSession::of(*zembrica));
    // The request comes from the constructor, since nothing else has been called yet.
    EXPECT_EQ(sent_.ofType(Wire::SignRecords).size(), 1u) << "asked for at once";
    const ZEvent::SignHistory history{
        historyRecord(QStringLiteral("2026-12-17 09:00:00"), 2, QStringLiteral("早会"), QStringLiteral("张三(主席),李四")),
        historyRecord(QStringLiteral("2026-12-17 14:00:00"), 1, QStringLiteral("午会"), QStringLiteral("张三(主席)"))};
    // Two answers in a row give the same rows.
    for (int i = 0; i < 2; ++i)
        zembrica->dialogReceivers().signHistoryDialog.post(ZEvent::SignRecords, history);
    // Both posted answers are handled here. The second must replace the rows of the first, giving
    // 2 and not 4.
    QCoreApplication::sendPostedEvents();
    const QAbstractItemModel *model = page.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(row(model, 1), (QStringList{"2026-12-17 14:00:00", "1", QStringLiteral("已结束签到")}));

    // The slot is called by name, as a click on the row would do. A failed lookup shows up in the
    // checks that follow.
    QMetaObject::invokeMethod(&page, "on_tableView_clicked", Q_ARG(QModelIndex, model->index(0, 0)));
    EXPECT_EQ(page.contentEdit()->toPlainText(), QStringLiteral("早会"));
    EXPECT_EQ(page.userEdit()->toPlainText(), QStringLiteral("张三(主席),李四"));

    // An empty history keeps the three headers; a stale row shows nothing.
    zembrica->dialogReceivers().signHistoryDialog.post(ZEvent::SignRecords, ZEvent::SignHistory{});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("签到状态"));
    // The model is empty, so this index is invalid. The click is ignored and the text of the
    // earlier one stays.
    QMetaObject::invokeMethod(&page, "on_tableView_clicked", Q_ARG(QModelIndex, model->index(0, 0)));
    EXPECT_EQ(page.contentEdit()->toPlainText(), QStringLiteral("早会"));

    // Brings the two rows back, so that the clearing has something to remove.
    zembrica->dialogReceivers().signHistoryDialog.post(ZEvent::SignRecords, history);
    QCoreApplication::sendPostedEvents();
    auto *clear = page.findChild<QPushButton *>(QStringLiteral("pushButton"));
    {
        ModalWatcher boxes(QStringLiteral("否"));
        clear->click();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否清空该会议室的所有历史签到记录")});
    }
    // Answering no neither sends the command nor touches the rows.
    EXPECT_TRUE(sent_.ofType(Wire::SignDelete).empty());
    EXPECT_EQ(model->rowCount(), 2);
    notices();
    ModalWatcher boxes(QStringLiteral("是"));
    clear->click();
    const auto deletes = sent_.ofType(Wire::SignDelete);
    ASSERT_EQ(deletes.size(), 1u);
    // The payload is one zero byte rather than an empty one.
    EXPECT_EQ(deletes[0].payload, QByteArray(1, '\0'));
    // The rows go with the click itself, with no answer delivered in between. The columns go too,
    // unlike after an empty history, which keeps its headers.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0) << "no header texts until the next history";
    EXPECT_TRUE(page.contentEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(page.userEdit()->toPlainText().isEmpty());
    EXPECT_EQ(notices().filter(QStringLiteral("清空该会议室的所有历史签到记录")).size(), 1);
}

} // namespace
