// Pictures of the sign-in window (its three tabs during and after a
// sign-in) and of the vote dialogs (list, editor, ballot, result) over the
// meeting window, on an X server of the test's own with a 1366x768 desktop.
// Written into the test's working folder; skipped where Xvfb is not
// installed.
#include "customevents.h"
#include "recordevents.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "onscreen.h"
#include "privatexserver.h"
#include "sentframes.h"
#include "sign.h"
#include "signhistroyrecorddialog.h"
#include "signrecorddialog.h"
#include "signstartdialog.h"
#include "signtabdialog.h"
#include "testfolders.h"
#include "testwindow.h"
#include "voteInfo.h"
#include "votedlg.h"
#include "votelistdlg.h"
#include "voteresult.h"
#include "votingdlg.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// At namespace scope, so the one server is set up before the tests run and serves both of them.
// The string gives width, height and colour depth.
const PrivateXServer xserver({"1366x768x24"});

std::string gbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

// Waits until the dialog is on screen and painted, then saves its frame.
::testing::AssertionResult shoot(QWidget *dialog, const QString &file)
{
    // Window 0 stands for the whole screen, so this takes what the desktop shows inside the
    // dialog's frame, including the frame itself and whatever covers it. The geometry is read
    // again on each call, so a dialog that has just moved is still followed.
    const auto grab = [dialog] {
        const QRect area = dialog->frameGeometry();
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    };
    const bool shown = waitFor(
        [&] {
            const QImage image = grab().toImage();
            // Painted means that the centre pixel differs from the top left one. A picture of a
            // single colour does not pass, and neither does a dialog whose centre has the colour
            // of its corner: it ends as "never painted" after five seconds. The null check comes
            // first because pixel() needs valid coordinates.
            return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != image.pixel(0, 0);
        },
        5s);
    if (!shown)
        return ::testing::AssertionFailure() << "never painted";
    // Handed back as it is, so that the helper's own message reaches the EXPECT_TRUE of the
    // caller.
    const ::testing::AssertionResult current = showsOnScreen(dialog->frameGeometry(), {dialog});
    if (!current)
        return current;
    // A new grab, taken after both checks, is what gets saved; the file suffix chooses the format.
    if (!grab().save(file))
        return ::testing::AssertionFailure() << "not written";
    return ::testing::AssertionSuccess();
}

CVoteMSG vote(const std::string &id, const std::string &status, const QString &question, const std::string &multi,
              const std::string &named, const QStringList &options)
{
    CVoteMSG v{id, status, "8", "1", gbk(question), multi, named, {}};
    char label = 'A';
    // Braces evaluate their entries from left to right, so id + label still sees the letter that
    // label++ then moves on. Vote "1" with three options gets the option ids "1A", "1B" and "1C"
    // and the letters A, B and C.
    for (const QString &option : options)
        v.voteData.push_back({id + label, id, std::string(1, label++), gbk(option)});
    return v;
}

// Hands the payload to the dialog in place of a server's answer. sendEvent() returns after the
// dialog has handled the event, which is why callers use the tables on the very next line without
// a wait.
template <typename Payload>
void deliver(QObject *dialog, int number, const Payload &payload)
{
    // The event can live on the stack because sendEvent() does not take ownership; postEvent()
    // would need one from the heap.
    ZembricaEvent event(number, QVariant::fromValue(payload));
    QCoreApplication::sendEvent(dialog, &event);
}

// Each test gets a new chairman's window with no server behind it: names, role and room are
// written straight into zembrica, and the dialogs are filled by hand-made events. What is left to
// wait for is painting and posted events.
class SignVoteScreenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT here leaves out the test body, but TearDown() still runs,
        // possibly with no window yet.
        if (!xserver.running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folder_.isValid());
        // Names, role and room are in place before the window is built.
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().chairman = 1;
        zembrica->roomState().roomId = 1;
        window_ = makePublishedWindow();
        window_->FinishSplash();
        // The window fills the free desktop, so the dialogs are pictured over it and not over an
        // empty screen.
        window_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        ASSERT_TRUE(waitFor([this] { return window_->isVisible(); }, 5s));
    }

    void TearDown() override
    {
        // The window is shut down while it is still whole, and destroyed only after that.
        if (window_)
            window_->shutdown();
        window_.reset();
    }

    TestFolders folder_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(SignVoteScreenshots, SignInWindow)
{
    window_->OpenSign();
    auto *sign = qobject_cast<SignTabDialog *>(window_->dialogOpeners().dialog(Opener::Sign));
    ASSERT_NE(sign, nullptr);
    sign->startPage()->findChild<QTextEdit *>(QStringLiteral("sign_textEdit"))
        ->setPlainText(QStringLiteral("第四季度工作总结会议，请各位按时签到。"));
    // The click begins the sign-in; the two names are added afterwards so that they join the one
    // now running.
    sign->startPage()->findChild<QPushButton *>(QStringLiteral("begin_sign_pushButton"))->click();
    zembrica->records().sign().record().AddUser(gbk(QStringLiteral("李四")), 0);
    zembrica->records().sign().record().AddUser(gbk(QStringLiteral("王五")), 0);
    // The window's tick and the page's own check are called by hand, so the picture does not
    // depend on when a timer fires.
    window_->OnTimeValue();
    sign->startPage()->OnTimeCheck();
    EXPECT_TRUE(shoot(sign, QStringLiteral("sign_start.png")));

    sign->SetIndex(1);
    ASSERT_TRUE(waitFor([sign] { return sign->recordPage()->table()->model()->rowCount() == 1; }, 3s));
    EXPECT_TRUE(shoot(sign, QStringLiteral("sign_record.png")));

    // The history takes the way of a real answer: Init() once, then AddSignInfo() and FininshAdd()
    // for each sign-in, and the finished document is parsed back into the payload that the dialog
    // receives.
    CSignDataMessage answer;
    answer.Init();
    answer.AddSignInfo("1", "2026-12-17 09:00:00", "3", gbk(QStringLiteral("周一例会")),
                       gbk(QStringLiteral("张三(主席),李四,王五")));
    answer.FininshAdd();
    answer.AddSignInfo("1", "2026-12-17 14:30:00", "2", gbk(QStringLiteral("项目评审")),
                       gbk(QStringLiteral("张三(主席),李四")));
    answer.FininshAdd();
    ZEvent::SignHistory history;
    CSignDataMessage().GetSignInfo(answer.GetDoc(), history);
    zembrica->dialogReceivers().signHistoryDialog.post(ZEvent::SignRecords, history);
    sign->SetIndex(2);
    // Unlike deliver(), the post above is followed by a wait, here for both rows, because the
    // click below needs row 0 to exist.
    ASSERT_TRUE(waitFor([sign] { return sign->historyPage()->table()->model()->rowCount() == 2; }, 3s));
    QMetaObject::invokeMethod(sign->historyPage(), "on_tableView_clicked",
                              Q_ARG(QModelIndex, sign->historyPage()->table()->model()->index(0, 0)));
    EXPECT_TRUE(shoot(sign, QStringLiteral("sign_history.png")));
}

TEST_F(SignVoteScreenshots, VoteDialogs)
{
    window_->OpenVoteManager();
    auto *list = qobject_cast<voteListDlg *>(window_->dialogOpeners().dialog(Opener::VoteManager));
    ASSERT_NE(list, nullptr);
    const ZEvent::Votes votes{
        vote("1", "1", QStringLiteral("年会地点选择"), "0", "1", {"北京", "上海", "广州"}),
        vote("2", "0", QStringLiteral("下周例会时间"), "1", "0", {"周一上午", "周三下午"}),
        vote("3", "2", QStringLiteral("是否采购新设备"), "0", "1", {"同意", "不同意"}),
        vote("4", "-1", QStringLiteral("团建活动"), "1", "1", {"爬山", "聚餐"})};
    deliver(list, ZEvent::VoteList, votes);
    // selectRow() does not emit clicked(), and calling the slot does not go through the view. Both
    // are needed: the slot for what the dialog does on a click, the selection for the highlight in
    // the picture.
    QMetaObject::invokeMethod(list, "on_tableView_clicked", Q_ARG(QModelIndex, list->table()->model()->index(0, 0)));
    list->table()->selectRow(0);
    EXPECT_TRUE(shoot(list, QStringLiteral("vote_list.png")));

    // Row 3 is vote "4", the one with status "-1"; it is clicked before the button so that the
    // editor opens on it.
    QMetaObject::invokeMethod(list, "on_tableView_clicked", Q_ARG(QModelIndex, list->table()->model()->index(3, 0)));
    list->findChild<QPushButton *>(QStringLiteral("alter_pushButton"))->click();
    auto *editor = list->findChild<voteDlg *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(shoot(editor, QStringLiteral("vote_editor.png")));
    // Both are closed so that they do not lie over the ballot pictured next.
    editor->close();
    list->close();

    window_->OpenVoting();
    auto *ballot = qobject_cast<VotingDlg *>(window_->dialogOpeners().dialog(Opener::Voting));
    ASSERT_NE(ballot, nullptr);
    deliver(ballot, ZEvent::VoteInformation, ZEvent::Votes{votes[0], votes[2]});
    QMetaObject::invokeMethod(ballot, "on_tableView_clicked",
                              Q_ARG(QModelIndex, ballot->voteTable()->model()->index(0, 0)));
    ballot->voteTable()->selectRow(0);
    // Ticks 上海, the second option of the clicked vote. The cast is unchecked and relies on the
    // option table's model being a QStandardItemModel.
    static_cast<QStandardItemModel *>(ballot->optionTable()->model())->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(shoot(ballot, QStringLiteral("vote_ballot.png")));

    ballot->findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    VoteResult *result = ballot->resultDialog();
    ASSERT_NE(result, nullptr);
    CVoteMSGResult outcome{"1", "2", "8", "1", gbk(QStringLiteral("年会地点选择")), "0", "1", {}};
    // One voter, two voters and none, so the picture also shows an option that nobody chose.
    outcome.voteData = {{"11", "1", "A", gbk(QStringLiteral("北京")), {gbk(QStringLiteral("李四"))}},
                        {"12", "1", "B", gbk(QStringLiteral("上海")),
                         {gbk(QStringLiteral("王五")), gbk(QStringLiteral("张三"))}},
                        {"13", "1", "C", gbk(QStringLiteral("广州")), {}}};
    deliver(result, ZEvent::VoteResult, ZEvent::VoteResults{outcome});
    result->move(380, 150);
    EXPECT_TRUE(shoot(result, QStringLiteral("vote_result.png")));
}

} // namespace
