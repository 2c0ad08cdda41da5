// Sign-in and votes end to end on the simulated server: the chairman's
// window (this process) and, for the votes, two members in processes of
// their own (tests/ui/vote_member.cpp) with their ballot dialogs.
#include "apppaths.h"
#include "customevents.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "menuentry.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "sign.h"
#include "signhistroyrecorddialog.h"
#include "signrecorddialog.h"
#include "signstartdialog.h"
#include "signtabdialog.h"
#include "voteInfo.h"
#include "votedlg.h"
#include "votelistdlg.h"
#include "voteresult.h"
#include "votingdlg.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Gives a whole row as text, to be compared in one go. A row the model does not have yields empty
// cells, and a model without columns an empty list, so the waits below can poll row(votes,
// 0).value(1) while a list is being refilled.
QStringList row(const QAbstractItemModel *model, int r)
{
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->index(r, c).data().toString();
    return cells;
}

// Calls the dialog's slot by its name, with the index in column 0 that the view would pass. The
// name is looked up at run time, so a renamed slot still compiles and then simply is not called.
// The view's selection is not touched.
void clickRow(QObject *dialog, QTableView *table, int r)
{
    QMetaObject::invokeMethod(dialog, "on_tableView_clicked", Q_ARG(QModelIndex, table->model()->index(r, 0)));
}

// The button must exist under that object name, since the result of findChild() is used directly.
// A disabled button ignores click(), which shows up only in the checks that follow.
void click(QObject *dialog, const char *button)
{
    dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

std::string gbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

// A member with its ballot dialog, in its own process.
class Member
{
public:
    // True once the member has printed "entered", so a test that got past start() can count on it.
    // The last argument gives each member a free port of its own.
    bool start(int port, const QString &name, const QString &password)
    {
        // The member's error output goes straight to the test's own, while its standard output
        // stays readable here as the channel for its answers.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VOTE_MEMBER_PATH),
                       {QString::number(port), name, password, QString::number(freeTcpPort())});
        return process_.waitForStarted() && waitFor([this] { return said("entered"); }, 10s);
    }
    ~Member()
    {
        // Closing the channel ends the member's input. It then has five seconds to leave by itself
        // before it is killed, and the last wait collects the killed process before the QProcess
        // is destroyed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    // Reopens the ballot dialog, clicks the vote in that row, ticks the
    // option rows and casts; true when the box with that text came.
    bool ballot(int voteRow, const QList<int> &ticks, const QString &box)
    {
        // Rows are counted from 0 and separated by spaces: ballot(0, {1}) writes "ballot 0 1", the
        // second option of the first vote.
        QByteArray line = "ballot " + QByteArray::number(voteRow);
        for (int tick : ticks)
            line += ' ' + QByteArray::number(tick);
        // Counted before the command is written. The output is kept from the start, so a box with
        // the same text from an earlier ballot is still in it, and only a higher count proves a
        // new one.
        const int before = count("box " + box);
        process_.write(line + '\n');
        return waitFor([&] { return count("box " + box) > before; }, 10s);
    }
    bool said(const QString &line) { return count(line) > 0; }

private:
    int count(const QString &line)
    {
        // Each read returns just what is new, so it is added to what came before. The bytes are
        // decoded as a whole afterwards, which keeps a Chinese character intact when its bytes
        // arrive in two reads.
        output_ += process_.readAllStandardOutput();
        return QString::fromUtf8(output_).split(QLatin1Char('\n')).count(line);
    }

    QProcess process_;
    QByteArray output_;
};

// A test first starts server_ with a script of its users, rooms and votes, then calls enterRoom(),
// which needs the server's port, and opens dialogs through the menu. An EventRecorder takes the
// place of the login dialog. What the dialogs show is then compared with the frames that the
// server received.
class SignVoteOnSimulatedServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Both folders point into the temporary one before anything logs in, so a test neither
        // reads nor leaves files elsewhere.
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog_);
    }

    void TearDown() override
    {
        // The window goes first, while the recorder is still published and the server, a member of
        // the fixture, still exists.
        window_.reset();
        zembrica->withdrawLoginDialog(&loginDialog_);
    }

    // The chairman 张三 enters room 1, as the room choice does.
    MainWindow *enterRoom()
    {
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), QStringLiteral("张三"),
                                 QStringLiteral("123456"), QStringLiteral("1"));
        zembrica->roomState().chairman = 1;
        // The room is chosen once the whole list has come. Without it the result is null, which
        // the tests check before they go on.
        if (!loginDialog_.waitForEvent(ZEvent::RoomListComplete))
            return nullptr;
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->sendSelRoomID(1);
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        window_->setSocketCloser([] {});
        // window_ stays the owner; the pointer is good until TearDown().
        return window_.get();
    }

    QDialog *openFromMenu(const QString &entry, Opener opener)
    {
        QAction *action = findMenuEntry(window_->menuBar()->actions(), entry);
        // A missing or disabled entry gives null. qobject_cast passes null through, so the
        // caller's ASSERT_NE reports it, just as it does for a dialog of another type.
        if (!action || !action->isEnabled())
            return nullptr;
        action->trigger();
        return window_->dialogOpeners().dialog(opener);
    }

    QTemporaryDir folder_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

TEST_F(SignVoteOnSimulatedServer, OneMinuteSignInWithANewcomerIsUploadedOnceAndKeptInTheHistory)
{
    ASSERT_TRUE(server_.start(QStringLiteral("user 张三 123456\nroom 1 第一会议室\nkeepalive 0\nonline 李四 1\n")))
        << server_.errorText().toStdString();
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    // The chairman and 李四, whom the script has online in room 1. The sign-in takes those who are
    // present when it begins, so it must not begin before both are known.
    ASSERT_TRUE(waitFor([] { return zembrica->userListSnapshot().size() == 2; }, 5s));

    auto *sign = qobject_cast<SignTabDialog *>(openFromMenu(QStringLiteral("会议签到"), Opener::Sign));
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->isModal());
    EXPECT_EQ(sign->windowTitle(), QStringLiteral("会议签到"));
    // Opening the window already asks for the history once; the request at the end of the sign-in
    // is therefore awaited as the second.
    ASSERT_TRUE(server_.waitForFrames(Wire::SignRecords, 1));

    // Automatic sign-in for one minute: the chairman and 李四 at once.
    sign->startPage()->findChild<QTextEdit *>(QStringLiteral("sign_textEdit"))->setPlainText(QStringLiteral("周会"));
    click(sign->startPage(), "begin_sign_pushButton");
    ASSERT_TRUE(zembrica->records().sign().isRunning());
    // 王五 comes while the sign-in is running and must be added to it: two from the start and one
    // newcomer make three.
    server_.command(QStringLiteral("join 王五 1"));
    ASSERT_TRUE(waitFor([] { return zembrica->records().sign().record().number() == 3; }, 5s));
    EXPECT_TRUE(waitFor(
        [sign] { return sign->recordPage()->userEdit()->toPlainText() == QStringLiteral("张三(主席),李四,王五"); }, 3s));

    // The window's count, tick by tick, instead of a minute of waiting.
    ModalWatcher boxes;
    // One call stands for one second, so a minute needs at most 60. The loop leaves early when the
    // sign-in ends, and the check below fails if 60 calls were not enough.
    for (int tick = 0; tick < 60 && zembrica->records().sign().isRunning(); ++tick)
        window->OnTimeValue();
    EXPECT_FALSE(zembrica->records().sign().isRunning());
    ASSERT_TRUE(waitFor([&] { return boxes.texts().contains(QStringLiteral("签到结束 ")); }, 3s));
    // The page works out its countdown in its own check, so that is called once more before the
    // zeros are read.
    sign->startPage()->OnTimeCheck();
    EXPECT_EQ(sign->startPage()->countdown(), (QStringList{"00", "00", "00"}));

    // The end asks for the history again, which holds the finished sign-in.
    ASSERT_TRUE(server_.waitForFrames(Wire::SignRecords, 2));
    const QAbstractItemModel *history = sign->historyPage()->table()->model();
    ASSERT_TRUE(waitFor([history] { return history->rowCount() == 1; }, 5s));
    // Read after the history row has come, when the upload must have reached the server. There is
    // one for the whole sign-in, not one for each person.
    const auto uploads = server_.frames(Wire::SignUpload);
    ASSERT_EQ(uploads.size(), 1u);
    std::vector<CSignData> sent;
    CSignDataMessage().GetSignInfo(uploads[0].payload.toStdString(), sent);
    ASSERT_EQ(sent.size(), 1u);
    // Names and content travel in GBK, so the expected text is converted before it is compared.
    EXPECT_EQ(sent[0].userNames(), gbk(QStringLiteral("张三(主席),李四,王五")));
    EXPECT_EQ(sent[0].number(), 3);
    EXPECT_EQ(sent[0].roomID(), 1);
    EXPECT_EQ(sent[0].content(), gbk(QStringLiteral("周会")));
    // The time comes from the upload itself, since the test cannot know beforehand which second
    // the sign-in will carry.
    EXPECT_EQ(row(history, 0), (QStringList{QString::fromStdString(sent[0].signTime()), "3", "已结束签到"}));
    QMetaObject::invokeMethod(sign->historyPage(), "on_tableView_clicked", Q_ARG(QModelIndex, history->index(0, 0)));
    EXPECT_EQ(sign->historyPage()->userEdit()->toPlainText(), QStringLiteral("张三(主席),李四,王五"));

    // Cleared: 75, and the server's history is empty afterwards.
    boxes.setButtonText(QStringLiteral("是"));
    click(sign->historyPage(), "pushButton");
    ASSERT_TRUE(server_.waitForFrames(Wire::SignDelete, 1));
    // Clearing takes the columns away too. That tells a cleared table from an empty answer, which
    // brings the three columns back with no rows; a row count of 0 would fit both.
    EXPECT_EQ(history->columnCount(), 0);
    click(sign->startPage(), "history_pushButton");
    EXPECT_EQ(sign->tabs()->currentIndex(), 2);
    ASSERT_TRUE(waitFor([history] { return history->columnCount() == 3; }, 5s));
    EXPECT_EQ(history->rowCount(), 0);
    // Counted again at the end: neither the clearing nor the new request for the history sent the
    // sign-in a second time.
    EXPECT_EQ(server_.frames(Wire::SignUpload).size(), 1u);
}

TEST_F(SignVoteOnSimulatedServer, AVoteFromCreationToItsResult)
{
    ASSERT_TRUE(server_.start(QStringLiteral("user 张三 123456\nuser 李四 1111\nuser 王五 2222\n"
                                             "room 1 第一会议室\nkeepalive 0\n")))
        << server_.errorText().toStdString();
    // Both members are in the room before the chairman enters. As locals they are ended before the
    // fixture takes down the window and the server.
    Member li, wang;
    ASSERT_TRUE(li.start(server_.port(), QStringLiteral("李四"), QStringLiteral("1111")));
    ASSERT_TRUE(wang.start(server_.port(), QStringLiteral("王五"), QStringLiteral("2222")));
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);

    // Created in the editor: the list comes back with it, not yet published.
    auto *list = qobject_cast<voteListDlg *>(openFromMenu(QStringLiteral("投票管理"), Opener::VoteManager));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::VoteList, 1));
    click(list, "add_pushButton");
    auto *editor = list->findChild<voteDlg *>();
    ASSERT_NE(editor, nullptr);
    editor->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("午饭吃什么"));
    for (const QString &text : {QStringLiteral("面条"), QStringLiteral("米饭")}) {
        click(editor, "add_pushButton");
        // A new option is added as the last row, with its text in column 1, so each pass fills the
        // row it has just made.
        editor->options()->item(editor->options()->rowCount() - 1, 1)->setText(text);
    }
    click(editor, "confirm_pushButton");
    ASSERT_TRUE(server_.waitForFrames(Wire::VoteCreate, 1));
    const QAbstractItemModel *votes = list->table()->model();
    // The frame counted above only shows that the server was asked; the row appears when its
    // answer has come back, hence the second wait.
    ASSERT_TRUE(waitFor([votes] { return votes->rowCount() == 1; }, 5s));
    EXPECT_EQ(row(votes, 0), (QStringList{"午饭吃什么", "未保存", "记名投票", "单选"}));

    // Published: the room is told in the chat, the vote opens.
    clickRow(list, list->table(), 0);
    ModalWatcher boxes(QStringLiteral("确定"));
    click(list, "public_pushButton");
    ASSERT_TRUE(server_.waitForFrames(Wire::VotePublish, 1));
    const auto chat = server_.frames(Wire::Chat);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_TRUE(chat[0].payload.contains(GbkText::fromUnicode(QStringLiteral("已经发布一条新的投票  "))));
    std::vector<CVoteMSG> published;
    CVoteMessage().GetVoteInfo(server_.frames(Wire::VotePublish)[0].payload.toStdString(), published);
    ASSERT_EQ(published.size(), 1u);
    // Status "1" in the frame is what the list then shows as 正在投票, once the server has sent it
    // back.
    EXPECT_EQ(published[0].status, "1");
    ASSERT_TRUE(waitFor([votes] { return row(votes, 0).value(1) == QStringLiteral("正在投票"); }, 5s));

    // Two members and the chairman vote; a second ballot is refused.
    EXPECT_TRUE(li.ballot(0, {0}, QStringLiteral("您投票成功")));
    EXPECT_TRUE(wang.ballot(0, {1}, QStringLiteral("您投票成功")));
    EXPECT_TRUE(li.ballot(0, {1}, QStringLiteral("您已经投票，不能再投票")));
    auto *ballot = qobject_cast<VotingDlg *>(openFromMenu(QStringLiteral("在线投票"), Opener::Voting));
    ASSERT_NE(ballot, nullptr);
    ASSERT_TRUE(waitFor([ballot] { return ballot->voteTable()->model()->rowCount() == 1; }, 5s));
    clickRow(ballot, ballot->voteTable(), 0);
    // The chairman also takes 米饭, which makes two votes against one.
    static_cast<QStandardItemModel *>(ballot->optionTable()->model())->item(1, 0)->setCheckState(Qt::Checked);
    click(ballot, "pushButton");
    ASSERT_TRUE(waitFor([&] { return boxes.texts().contains(QStringLiteral("您投票成功")); }, 5s));

    // Ended, then its result.
    clickRow(list, list->table(), 0);
    // The same button publishes a waiting vote and ends a running one, and its text follows the
    // clicked row. Ending sends the same kind of frame as publishing, so the next wait is for the
    // second.
    EXPECT_EQ(list->findChild<QPushButton *>(QStringLiteral("public_pushButton"))->text(), QStringLiteral("结束投票"));
    click(list, "public_pushButton");
    ASSERT_TRUE(server_.waitForFrames(Wire::VotePublish, 2));
    ASSERT_TRUE(waitFor([votes] { return row(votes, 0).value(1) == QStringLiteral("结束投票"); }, 5s));
    EXPECT_EQ(server_.frames(Wire::Chat).size(), 1u) << "ending announced nothing";

    // Asks for the result of the vote that was clicked in the ballot before it ended; that choice
    // still holds.
    click(ballot, "pushButton_2");
    ASSERT_NE(ballot->resultDialog(), nullptr);
    const QAbstractItemModel *result = ballot->resultDialog()->table()->model();
    ASSERT_TRUE(waitFor([result] { return result->rowCount() == 2; }, 5s));
    EXPECT_EQ(ballot->resultDialog()->question()->toPlainText(), QStringLiteral("午饭吃什么"));
    // Three ballots count: 1 of 3 is 33.33% and 2 of 3 is 66.67%. The names stand in the order in
    // which they voted.
    EXPECT_EQ(row(result, 0), (QStringList{"A", "面条", "1", "33.33%", "李四"}));
    EXPECT_EQ(row(result, 1), (QStringList{"B", "米饭", "2", "66.67%", "王五,张三"}));
}

namespace {

// A vote list as the server sends it (92 or 102), with two options each.
QByteArray votesDocument(const std::vector<std::pair<std::string, QString>> &votes, const std::string &status)
{
    CVoteMessage document;
    document.Init();
    for (const auto &vote : votes) {
        // A vote's options follow its AddVoteInfo(), and FininshAdd() closes it before the next
        // one. The options are numbered 1 and 2 in every vote, so it is the vote id beside them
        // that says where they belong. All votes of one document share the given status.
        document.AddVoteInfo(vote.first, status, "8", "1", gbk(vote.second), "0", "1");
        document.AddVoteVlaue("1", vote.first, "A", gbk(QStringLiteral("好")));
        document.AddVoteVlaue("2", vote.first, "B", gbk(QStringLiteral("坏")));
        document.FininshAdd();
    }
    return QByteArray::fromStdString(document.GetDoc());
}

// The question is in column 0. The list keeps the order of the rows, so comparing it checks both
// which votes are there and where they stand.
QStringList questions(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, 0).data().toString();
    return texts;
}

} // namespace

TEST_F(SignVoteOnSimulatedServer, AVoteIsActedOnByItsIdWhateverRowTheNextListGivesIt)
{
    // The votes get their ids in the order of the script: 甲 is 1, 乙 is 2 and 丙 is 3. The payloads
    // checked below rest on this.
    ASSERT_TRUE(server_.start(QStringLiteral("user 张三 123456\nroom 1 第一会议室\nkeepalive 0\n"
                                             "vote 1 1 0 1 甲 好 坏\nvote 1 1 0 1 乙 好 坏\nvote 1 1 0 1 丙 好 坏\n")))
        << server_.errorText().toStdString();
    ASSERT_NE(enterRoom(), nullptr);
    auto *list = qobject_cast<voteListDlg *>(openFromMenu(QStringLiteral("投票管理"), Opener::VoteManager));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel *votes = list->table()->model();
    ASSERT_TRUE(waitFor([votes] { return votes->rowCount() == 3; }, 5s));
    clickRow(list, list->table(), 1);

    // Another chairman's change reaches this list first: 甲 has gone, and
    // 丙 now stands in the row that was clicked.
    server_.sendFrame(Wire::VoteList, votesDocument({{"2", QStringLiteral("乙")}, {"3", QStringLiteral("丙")}}, "1"));
    ASSERT_TRUE(waitFor([votes] { return questions(votes) == QStringList{"乙", "丙"}; }, 5s));
    {
        // The watcher lives for this one click, so its list must hold exactly the one question,
        // and the next block starts with an empty one.
        ModalWatcher boxes(QStringLiteral("确定"));
        click(list, "delete_pushButton");
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否删除该投票记录")});
        EXPECT_EQ(boxes.details(), QStringList{QStringLiteral("乙")}) << "the question names the vote";
    }
    ASSERT_TRUE(server_.waitForFrames(Wire::VoteDelete, 1));
    // The clicked row 1 now holds 丙, so going by the row would have sent 3; the id kept from the
    // click sends 2.
    EXPECT_EQ(server_.frames(Wire::VoteDelete).front().payload, QByteArray("2"));
    // The server's own list follows: 乙 went, 甲 and 丙 stay.
    ASSERT_TRUE(waitFor([votes] { return questions(votes) == QStringList{"甲", "丙"}; }, 5s));
    // The deleted vote was the selection: "删除" now asks nothing.
    {
        ModalWatcher boxes(QStringLiteral("确定"));
        click(list, "delete_pushButton");
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    // Still the one from before: without a selection the button sends nothing either.
    EXPECT_EQ(server_.frames(Wire::VoteDelete).size(), 1u);

    // The ballot: 丙 clicked, then the list comes back in another order;
    // its result is still the one asked for.
    auto *ballot = qobject_cast<VotingDlg *>(openFromMenu(QStringLiteral("在线投票"), Opener::Voting));
    ASSERT_NE(ballot, nullptr);
    ASSERT_TRUE(waitFor([ballot] { return questions(ballot->voteTable()->model()) == QStringList{"甲", "丙"}; }, 5s));
    clickRow(ballot, ballot->voteTable(), 1);
    server_.sendFrame(Wire::VoteInformation,
                      votesDocument({{"3", QStringLiteral("丙")}, {"1", QStringLiteral("甲")}}, "1"));
    ASSERT_TRUE(waitFor([ballot] { return questions(ballot->voteTable()->model()) == QStringList{"丙", "甲"}; }, 5s));
    click(ballot, "pushButton_2");
    ASSERT_TRUE(server_.waitForFrames(Wire::VoteResult, 1));
    // Row 1 was 丙 when clicked and is 甲 after the new list. Going by the row would ask for 1; the
    // kept id asks for 3.
    EXPECT_EQ(server_.frames(Wire::VoteResult).front().payload, QByteArray("3"));
    ASSERT_NE(ballot->resultDialog(), nullptr);
    // The answer has to reach the dialog as well, so its question is awaited and not just the
    // request.
    EXPECT_TRUE(waitFor([ballot] { return ballot->resultDialog()->question()->toPlainText() == QStringLiteral("丙"); }, 5s));
}
