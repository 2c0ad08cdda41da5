// The vote dialogs on their own: the editor's checks and documents, the
// list's captions and commands, the ballot's checks and document, and the
// result's shares and voters. Answers are handed in as the dispatcher posts
// them; what is sent is recorded.
#include "customevents.h"
#include "recordevents.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "voteInfo.h"
#include "votedlg.h"
#include "votelistdlg.h"
#include "voteresult.h"
#include "votingdlg.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Votes carry their question and option texts as GBK bytes, so both the input and the expected
// values are converted here.
std::string gbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

// Builds a vote as it would arrive, in room 7 with a spanTime of 8. The id must be numeric,
// because the option ids are derived from it and std::stoi throws otherwise.
CVoteMSG vote(const std::string &id, const std::string &status, const QString &question, const std::string &multi,
              const std::string &named, const QStringList &options)
{
    CVoteMSG v{id, status, "8", "7", gbk(question), multi, named, {}};
    // The options are numbered from ten times the vote's id, increased before use: vote 2 gets
    // options 21, 22 and 23. The ballot test computes its expected ids from this rule.
    int optionId = std::stoi(id) * 10;
    char label = 'A';
    for (const QString &option : options)
        v.voteData.push_back({std::to_string(++optionId), id, std::string(1, label++), gbk(option)});
    return v;
}

// Hands the event over synchronously, so the dialog has handled it when this returns and the event
// can live on the stack. The payload's type is what the QVariant holds, so callers name it in
// full, as in ZEvent::Votes.
template <typename Payload>
void deliver(QObject *dialog, int number, const Payload &payload)
{
    ZembricaEvent event(number, QVariant::fromValue(payload));
    QCoreApplication::sendEvent(dialog, &event);
}

// The button must exist under that name. QPushButton::click does nothing when the button is
// disabled, so a test that expects no effect also passes for a disabled one.
void click(QObject *dialog, const char *button)
{
    dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

// Calls the slot with the row's first cell. A row beyond the model's end gives an invalid index.
void clickRow(QObject *dialog, QTableView *table, int row)
{
    QMetaObject::invokeMethod(dialog, "on_tableView_clicked", Q_ARG(QModelIndex, table->model()->index(row, 0)));
}

QStringList row(const QAbstractItemModel *model, int r)
{
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->index(r, c).data().toString();
    return cells;
}

// A model without columns gives an empty list, which differs from one that has headers over no
// rows.
QStringList headers(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// The votes of a received document, as the server would read them.
std::vector<CVoteMSG> readVotes(const QByteArray &payload)
{
    // The list starts empty, so a document without votes gives an empty result. Callers assert the
    // size before they index into it.
    std::vector<CVoteMSG> votes;
    CVoteMessage().GetVoteInfo(payload.toStdString(), votes);
    return votes;
}

class VoteDialogs : public ::testing::Test
{
protected:
    // Both values end up in sent documents: the room in a new vote, the name in a cast ballot.
    void SetUp() override
    {
        zembrica->roomState().roomId = 7;
        zembrica->setOwnName(QStringLiteral("李四"));
    }
    SentFrames sent_;
};

// ---------------------------------------------------------------------------
// Editor

struct EditorCase {
    const char *name;
    // In characters, not in GBK bytes.
    int questionLength;
    std::vector<std::pair<QString, int>> rows; // label, text length
    const char *refusal;                        // nullptr: sent
};

class EditorLimits : public VoteDialogs, public ::testing::WithParamInterface<EditorCase>
{
};

TEST_P(EditorLimits, RefuseOrSend)
{
    const EditorCase &c = GetParam();
    // The QPointer turns null if the dialog deletes itself, so the check after a refusal can tell
    // a deleted editor from a hidden one, and the delete at the end is harmless in both cases.
    QPointer<voteDlg> editor = new voteDlg(DialogSession::of(*zembrica));
    editor->show();
    editor->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QString(c.questionLength, QChar(0x7968)));
    // The rows go straight into the model instead of through the add button, which allows an empty
    // label and any length of text.
    for (const auto &r : c.rows)
        editor->options()->appendRow({new QStandardItem(r.first), new QStandardItem(QString(r.second, QChar(0x9879)))});
    // A refusal opens a modal box during the click, so the watcher has to be in place before it.
    ModalWatcher boxes;
    click(editor, "confirm_pushButton");
    if (c.refusal) {
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.refusal)});
        // A refused vote must send nothing at all, not even the request for a new list.
        EXPECT_TRUE(sent_.all().empty());
        EXPECT_TRUE(editor && editor->isVisible()) << "a refusal closed the editor";
    } else {
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
        const auto frames = sent_.all();
        ASSERT_EQ(frames.size(), 2u);
        // The vote goes out first and the list is asked for after it, so that the answer can
        // already contain the new vote.
        EXPECT_EQ(frames[0].type, Wire::VoteCreate);
        EXPECT_EQ(frames[1].type, Wire::VoteList);
        EXPECT_FALSE(editor->isVisible());
    }
    delete editor.data();
}

// Each limit is tested on both sides, 100 against 101 and 50 against 51. Some entries break two
// rules to fix the order of the checks: an empty question without options reports the question,
// and rows with 51 and 0 characters report the first row's fault.
INSTANTIATE_TEST_SUITE_P(
    Entries, EditorLimits,
    ::testing::Values(
        EditorCase{"question_of_100_passes", 100, {{"A", 5}, {"B", 5}}, nullptr},
        EditorCase{"question_of_101_refused", 101, {{"A", 5}, {"B", 5}}, "投票的内容不能超过100个字"},
        EditorCase{"option_of_50_passes", 10, {{"A", 50}, {"B", 1}}, nullptr},
        EditorCase{"option_of_51_refused", 10, {{"A", 5}, {"B", 51}}, "投票项的内容不能超过50个字"},
        EditorCase{"one_option_refused", 10, {{"A", 5}}, "必须录入两个选项以上"},
        EditorCase{"empty_question_checked_first", 0, {}, "请输入投票内容"},
        EditorCase{"empty_option_refused", 10, {{"A", 5}, {"B", 0}}, "选项必须全部录入值"},
        EditorCase{"cleared_label_refused", 10, {{"A", 5}, {"", 5}}, "选项必须全部录入值"},
        EditorCase{"first_failing_row_reported", 10, {{"A", 51}, {"B", 0}}, "投票项的内容不能超过50个字"}),
    [](const ::testing::TestParamInfo<EditorCase> &info) { return std::string(info.param.name); });

TEST_F(VoteDialogs, EditorLabelsFollowTheRowCountAndAreNotRenumbered)
{
    voteDlg editor(DialogSession::of(*zembrica));
    // The three rows get the labels A, B and C.
    for (int i = 0; i < 3; ++i)
        click(&editor, "add_pushButton");
    auto *table = editor.findChild<QTableView *>(QStringLiteral("tableView"));
    // Deletion goes by the table's current cell, here in row 1, which is B.
    table->setCurrentIndex(editor.options()->index(1, 1));
    click(&editor, "del_pushButton");
    click(&editor, "add_pushButton");
    QStringList labels;
    for (int r = 0; r < editor.options()->rowCount(); ++r)
        labels << editor.options()->item(r, 0)->text();
    // Two rows were left when the last one was added, and the label follows that count: 0 gives A,
    // 2 gives C. The old C keeps its label, so C appears twice.
    EXPECT_EQ(labels, (QStringList{"A", "C", "C"}));
    // Without a current cell nothing is removed.
    table->setCurrentIndex(QModelIndex());
    // The label is not the only thing tied to the current cell: with an invalid index the button
    // has no row to remove, and the count stays 3.
    click(&editor, "del_pushButton");
    EXPECT_EQ(editor.options()->rowCount(), 3);
}

TEST_F(VoteDialogs, EditorSendsANewVoteAndAChangedOne)
{
    {
        voteDlg editor(DialogSession::of(*zembrica));
        editor.findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("午饭吃什么"));
        // This box means anonymous, the reverse of the isSinged field, so ticking it must send 0.
        editor.findChild<QCheckBox *>(QStringLiteral("checkBox_2"))->setChecked(true);
        for (const QString &text : {QStringLiteral("面条"), QStringLiteral("米饭")}) {
            click(&editor, "add_pushButton");
            // The add button has filled column 0 with the label. The option's text belongs in
            // column 1 of the row just added.
            editor.options()->item(editor.options()->rowCount() - 1, 1)->setText(text);
        }
        click(&editor, "confirm_pushButton");
    }
    auto created = sent_.ofType(Wire::VoteCreate);
    ASSERT_EQ(created.size(), 1u);
    auto votes = readVotes(created[0].payload);
    ASSERT_EQ(votes.size(), 1u);
    // A new vote has no id yet. It goes out as -1, and so do its status, its options' ids and
    // their reference to the vote.
    EXPECT_EQ(votes[0].id, "-1");
    EXPECT_EQ(votes[0].status, "-1");
    EXPECT_EQ(votes[0].spanTime, "8");
    EXPECT_EQ(votes[0].roomID, "7");
    EXPECT_EQ(votes[0].MSG, gbk(QStringLiteral("午饭吃什么")));
    // The box for several choices was not touched, so the vote is a single choice.
    EXPECT_EQ(votes[0].isMulti, "0");
    EXPECT_EQ(votes[0].isSinged, "0") << "the anonymous tick";
    ASSERT_EQ(votes[0].voteData.size(), 2u);
    for (const CVoteData &option : votes[0].voteData) {
        EXPECT_EQ(option.id, "-1");
        EXPECT_EQ(option.voteID, "-1");
    }
    EXPECT_EQ(votes[0].voteData[1].name, "B");
    EXPECT_EQ(votes[0].voteData[1].value, gbk(QStringLiteral("米饭")));

    // A change keeps the vote's id and status; a row added is sent too.
    sent_.clear();
    // The vote opened below says room 7. A different current room shows which of the two is sent.
    zembrica->roomState().roomId = 9;
    {
        voteDlg editor(DialogSession::of(*zembrica));
        // The two flags are both 1, several choices and named, so checkBox must be ticked and
        // checkBox_2, which means anonymous, must not.
        editor.openModify(vote("12", "0", QStringLiteral("去哪里"), "1", "1", {"北京", "上海"}));
        EXPECT_TRUE(editor.findChild<QCheckBox *>(QStringLiteral("checkBox"))->isChecked());
        EXPECT_FALSE(editor.findChild<QCheckBox *>(QStringLiteral("checkBox_2"))->isChecked());
        click(&editor, "add_pushButton");
        // The vote brought two options, so the added one is row 2.
        editor.options()->item(2, 1)->setText(QStringLiteral("广州"));
        click(&editor, "confirm_pushButton");
    }
    const auto frames = sent_.all();
    ASSERT_EQ(frames.size(), 2u);
    // A change travels as VotePublish, not as VoteCreate. The status decides whether the vote is
    // open, and it is still 0 here.
    EXPECT_EQ(frames[0].type, Wire::VotePublish);
    EXPECT_EQ(frames[1].type, Wire::VoteList);
    votes = readVotes(frames[0].payload);
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].id, "12");
    EXPECT_EQ(votes[0].status, "0");
    // The current room wins over the room stored in the vote.
    EXPECT_EQ(votes[0].roomID, "9");
    EXPECT_EQ(votes[0].isSinged, "1");
    ASSERT_EQ(votes[0].voteData.size(), 3u);
    EXPECT_EQ(votes[0].voteData[2].name, "C");
    // The added option refers to the existing vote 12 but has no id of its own yet, hence -1.
    EXPECT_EQ(votes[0].voteData[2].voteID, "12");
    EXPECT_EQ(votes[0].voteData[2].id, "-1");
}

// ---------------------------------------------------------------------------
// List

struct CaptionCase {
    const char *name;
    const char *status;
    const char *shown;
    bool enabled;
    // The button's text, which also tells what a click would do: publish or end.
    const char *caption;
};

class ListCaptions : public VoteDialogs, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(ListCaptions, FollowTheClickedVote)
{
    const CaptionCase &c = GetParam();
    // The second argument is the callback for announcements. This test publishes nothing, so it is
    // left null.
    voteListDlg list(DialogSession::of(*zembrica), nullptr);
    ASSERT_EQ(sent_.ofType(Wire::VoteList).size(), 1u) << "the list is asked for once, at construction";
    // The flags 1 and 0 stand for several choices and not named, which appear as 多选 and 无记名投票 in
    // the row.
    deliver(&list, ZEvent::VoteList, ZEvent::Votes{vote("1", c.status, QStringLiteral("问题"), "1", "0", {"x", "y"})});
    const QAbstractItemModel *model = list.table()->model();
    EXPECT_EQ(row(model, 0), (QStringList{QStringLiteral("问题"), QString::fromUtf8(c.shown),
                                          QStringLiteral("无记名投票"), QStringLiteral("多选")}));
    // The button depends on the selected vote, so a row has to be clicked before it is checked.
    clickRow(&list, list.table(), 0);
    auto *publish = list.findChild<QPushButton *>(QStringLiteral("public_pushButton"));
    EXPECT_EQ(publish->isEnabled(), c.enabled);
    EXPECT_EQ(publish->text(), QString::fromUtf8(c.caption));
}

// The statuses -1 and 0 differ in the table but offer the same command. An open vote can be ended.
// An ended vote and an unknown status both disable the button, and the unknown one has an empty
// state text.
INSTANTIATE_TEST_SUITE_P(
    States, ListCaptions,
    ::testing::Values(CaptionCase{"never_published", "-1", "未保存", true, "发布投票"},
                      CaptionCase{"not_published", "0", "未发布", true, "发布投票"},
                      CaptionCase{"open", "1", "正在投票", true, "结束投票"},
                      CaptionCase{"ended", "2", "结束投票", false, "发布"},
                      CaptionCase{"unknown", "5", "", false, "发布"}),
    [](const ::testing::TestParamInfo<CaptionCase> &info) { return std::string(info.param.name); });

TEST_F(VoteDialogs, ListShowsHeadersOverAnEmptyList)
{
    voteListDlg list(DialogSession::of(*zembrica), nullptr);
    deliver(&list, ZEvent::VoteList, ZEvent::Votes{});
    EXPECT_EQ(list.table()->model()->rowCount(), 0);
    // The headers are set even when there are no votes to show under them.
    EXPECT_EQ(headers(list.table()->model()),
              (QStringList{"投票内容", "投票状态", "投票类型", "选择类型"}));
}

// One click on the publish button with one answer to its question, and what may follow from it.
struct PublishCase {
    const char *name;
    const char *status;
    const char *answer;
    const char *question;
    // The status in the document that goes out, not the one the vote had in the list.
    const char *sentStatus; // nullptr: nothing sent
    bool announced;
};

class ListPublish : public VoteDialogs, public ::testing::WithParamInterface<PublishCase>
{
};

TEST_P(ListPublish, AsksThenSendsTheVoteWithItsNewState)
{
    const PublishCase &c = GetParam();
    QStringList announced;
    // The callback writes into a list declared before the dialog, which therefore outlives it.
    voteListDlg list(DialogSession::of(*zembrica), [&announced](const QString &text) { announced << text; });
    deliver(&list, ZEvent::VoteList,
            ZEvent::Votes{vote("3", c.status, QStringLiteral("问题"), "0", "1", {"甲", "乙"})});
    clickRow(&list, list.table(), 0);
    // Drops the request sent at construction, so the frames below come from the click alone.
    sent_.clear();
    ModalWatcher boxes(QString::fromUtf8(c.answer));
    click(&list, "public_pushButton");
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.question)});
    // The two spaces at the end belong to the announced text.
    EXPECT_EQ(announced, c.announced ? QStringList{QStringLiteral("已经发布一条新的投票  ")} : QStringList{});
    const auto frames = sent_.all();
    if (!c.sentStatus) {
        EXPECT_TRUE(frames.empty());
        return;
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, Wire::VotePublish);
    // As in the editor, the list is asked for again after the change has been sent.
    EXPECT_EQ(frames[1].type, Wire::VoteList);
    const auto votes = readVotes(frames[0].payload);
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].id, "3");
    EXPECT_EQ(votes[0].status, c.sentStatus);
    EXPECT_EQ(votes[0].spanTime, "8");
    EXPECT_EQ(votes[0].MSG, gbk(QStringLiteral("问题")));
    ASSERT_EQ(votes[0].voteData.size(), 2u);
    // The options came in with the ids 31 and 32 but go out as -1. Their link to the vote is
    // carried by voteID, which stays 3.
    EXPECT_EQ(votes[0].voteData[0].id, "-1");
    EXPECT_EQ(votes[0].voteData[0].voteID, "3");
    EXPECT_EQ(votes[0].voteData[1].value, gbk(QStringLiteral("乙")));
}

// Publishing sends status 1 and is announced, while ending sends 2 and is not. Both cancelled
// cases must send nothing, whichever question was asked.
INSTANTIATE_TEST_SUITE_P(
    Answers, ListPublish,
    ::testing::Values(
        PublishCase{"publish_never_published", "-1", "确定", "是否确定发布投票，发布后不能修改", "1", true},
        PublishCase{"publish_not_published", "0", "确定", "是否确定发布投票，发布后不能修改", "1", true},
        PublishCase{"end_open", "1", "确定", "是否确定结束投票，结束后不能进行投票", "2", false},
        PublishCase{"publish_cancelled", "0", "取消", "是否确定发布投票，发布后不能修改", nullptr, false},
        PublishCase{"end_cancelled", "1", "取消", "是否确定结束投票，结束后不能进行投票", nullptr, false}),
    [](const ::testing::TestParamInfo<PublishCase> &info) { return std::string(info.param.name); });

TEST_F(VoteDialogs, ListDeletesAndRefusesChangesOfStartedVotes)
{
    voteListDlg list(DialogSession::of(*zembrica), nullptr);
    // One vote for each kind of answer: row 0 is open, row 1 has ended and row 2 is not yet
    // published.
    deliver(&list, ZEvent::VoteList,
            ZEvent::Votes{vote("4", "1", QStringLiteral("一"), "0", "1", {"a", "b"}),
                          vote("5", "2", QStringLiteral("二"), "0", "1", {"a", "b"}),
                          vote("6", "0", QStringLiteral("三"), "0", "1", {"a", "b"})});
    sent_.clear();
    // This watcher serves the whole test. It cancels the first deletion and is switched to 确定
    // before the second.
    ModalWatcher boxes(QStringLiteral("取消"));
    for (int r : {0, 1}) {
        clickRow(&list, list.table(), r);
        click(&list, "alter_pushButton");
    }
    EXPECT_EQ(boxes.texts(), (QStringList{"投票开始后不能修改投票资料", "结束投票后不能修改投票资料"}));
    // The refusal comes before an editor is created, so there is no child dialog at all.
    EXPECT_TRUE(list.findChildren<voteDlg *>().isEmpty());

    clickRow(&list, list.table(), 2);
    click(&list, "alter_pushButton");
    const auto editors = list.findChildren<voteDlg *>();
    // Checked with ASSERT because the first editor is used right after it. It is found as a child
    // of the list.
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors[0]->isModal());
    EXPECT_EQ(editors[0]->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText(), QStringLiteral("三"));
    // Ends the editor by hand. The selection is still row 2, so the deletion below concerns vote
    // 6.
    delete editors[0];

    click(&list, "delete_pushButton");
    EXPECT_TRUE(sent_.all().empty()) << "a cancelled deletion sent something";
    boxes.setButtonText(QStringLiteral("确定"));
    click(&list, "delete_pushButton");
    const auto frames = sent_.all();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, Wire::VoteDelete);
    // The payload is the vote's id as plain text and not a document.
    EXPECT_EQ(frames[0].payload, QByteArray("6"));
    EXPECT_EQ(frames[1].type, Wire::VoteList);
}

TEST_F(VoteDialogs, AStaleRowOfAShorterListIsNoSelection)
{
    voteListDlg list(DialogSession::of(*zembrica), nullptr);
    deliver(&list, ZEvent::VoteList,
            ZEvent::Votes{vote("1", "0", QStringLiteral("一"), "0", "1", {"a", "b"}),
                          vote("2", "0", QStringLiteral("二"), "0", "1", {"a", "b"})});
    // Selects the second vote. The shorter list that follows has no such row, so the remembered
    // row points past its end.
    clickRow(&list, list.table(), 1);
    deliver(&list, ZEvent::VoteList, ZEvent::Votes{vote("1", "0", QStringLiteral("一"), "0", "1", {"a", "b"})});

    VotingDlg ballot(DialogSession::of(*zembrica));
    deliver(&ballot, ZEvent::VoteInformation,
            ZEvent::Votes{vote("1", "1", QStringLiteral("一"), "0", "1", {"a", "b"}),
                          vote("2", "1", QStringLiteral("二"), "0", "1", {"a", "b"})});
    clickRow(&ballot, ballot.voteTable(), 1);
    // With an option ticked the ballot would be complete, so the lost selection is the one thing
    // left that can stop it from being sent.
    static_cast<QStandardItemModel *>(ballot.optionTable()->model())->item(0, 0)->setCheckState(Qt::Checked);
    deliver(&ballot, ZEvent::VoteInformation, ZEvent::Votes{vote("1", "1", QStringLiteral("一"), "0", "1", {"a", "b"})});

    sent_.clear();
    // The watcher would confirm any question, so a button that still acted on the old row would be
    // seen by its box or by its frame.
    ModalWatcher boxes(QStringLiteral("确定"));
    for (const char *button : {"alter_pushButton", "delete_pushButton", "public_pushButton"})
        click(&list, button);
    for (const char *button : {"pushButton", "pushButton_2"})
        click(&ballot, button);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sent_.all().empty());
    // The result button must not even create its dialog without a selected vote.
    EXPECT_EQ(ballot.resultDialog(), nullptr);
}

// ---------------------------------------------------------------------------
// Ballot

struct BallotCase {
    const char *name;
    const char *status;
    const char *multi;
    // Rows of the option table, in the order in which they are ticked.
    std::vector<int> ticks;
    const char *refusal; // nullptr: sent
};

class BallotChecks : public VoteDialogs, public ::testing::WithParamInterface<BallotCase>
{
};

TEST_P(BallotChecks, RefuseOrSendTheTickedOptions)
{
    const BallotCase &c = GetParam();
    VotingDlg ballot(DialogSession::of(*zembrica));
    deliver(&ballot, ZEvent::VoteInformation,
            ZEvent::Votes{vote("2", c.status, QStringLiteral("问"), c.multi, "1", {"甲", "乙", "丙"})});
    clickRow(&ballot, ballot.voteTable(), 0);
    // The table hands out its model by the base type. The cast is needed to reach the items and
    // their check marks, and it relies on the model being a QStandardItemModel.
    auto *options = static_cast<QStandardItemModel *>(ballot.optionTable()->model());
    ASSERT_EQ(options->rowCount(), 3);
    EXPECT_EQ(row(options, 1), (QStringList{"B", QStringLiteral("乙")}));
    EXPECT_TRUE(options->item(0, 0)->isCheckable());
    // The check mark sits on the label in column 0, while column 1 holds the option's text.
    for (int t : c.ticks)
        options->item(t, 0)->setCheckState(Qt::Checked);
    options->item(0, 1)->setText(QStringLiteral("改过的")); // edited text is not sent
    sent_.clear();
    ModalWatcher boxes;
    click(&ballot, "pushButton");
    if (c.refusal) {
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_TRUE(sent_.all().empty());
        return;
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
    const auto frames = sent_.all();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, Wire::VoteCast);
    // A cast ballot names its voter, which the vote structure has no field for, so the document is
    // read element by element.
    XmlDocument document;
    ASSERT_TRUE(document.SetDoc(frames[0].payload.toStdString()));
    ASSERT_TRUE(document.FindChildElem("VoteMessage"));
    // Finding an element only places the position on it. Its children are reached after stepping
    // in.
    document.IntoElem();
    EXPECT_EQ(document.GetAttrib("id"), "2");
    EXPECT_EQ(document.GetAttrib("spanTime"), "8");
    EXPECT_EQ(document.GetAttrib("roomID"), "7");
    EXPECT_EQ(document.GetAttrib("username"), gbk(QStringLiteral("李四")));
    std::vector<std::string> chosen;
    // Each step in is matched by a step out, so the next search goes on among the sibling nodes.
    // Without the step out it would look inside the node just read.
    while (document.FindChildElem("voteNode")) {
        document.IntoElem();
        chosen.push_back(document.GetAttrib("id"));
        EXPECT_EQ(document.GetAttrib("voteID"), "2");
        EXPECT_EQ(document.GetAttrib("username"), gbk(QStringLiteral("李四")));
        // The value stays empty: neither the option's own text nor the edited one is sent, and the
        // id alone identifies the choice.
        EXPECT_EQ(document.GetAttrib("value"), "");
        document.OutOfElem();
    }
    // Vote 2 has the option ids 21 to 23, so row t stands for 21 + t. The ticks 2 and 0 give 23
    // and 21, and sorting turns them into 21 and 23. Comparing as strings works because the ids
    // have equal length.
    std::vector<std::string> expected;
    for (int t : c.ticks)
        expected.push_back(std::to_string(21 + t));
    std::sort(expected.begin(), expected.end()); // in the table's order
    EXPECT_EQ(chosen, expected);
}

// Two ticks are refused for a single choice and sent for a multiple one. The ended vote has no
// tick either, so its text shows that the status is checked before the ticks.
INSTANTIATE_TEST_SUITE_P(
    Ticks, BallotChecks,
    ::testing::Values(BallotCase{"single_one_tick", "1", "0", {1}, nullptr},
                      BallotCase{"single_two_ticks", "1", "0", {0, 2}, "此投票只能单选"},
                      BallotCase{"multi_two_ticks_in_table_order", "1", "1", {2, 0}, nullptr},
                      BallotCase{"no_tick", "1", "1", {}, "必须进行选择"},
                      BallotCase{"ended_refused_before_ticks", "2", "0", {}, "结束投票后不能修改投票资料"}),
    [](const ::testing::TestParamInfo<BallotCase> &info) { return std::string(info.param.name); });

TEST_F(VoteDialogs, BallotNoticesShowOnlyWhileTheDialogIsOpen)
{
    VotingDlg ballot(DialogSession::of(*zembrica));
    ballot.show();
    ModalWatcher boxes;
    for (int number : {ZEvent::VoteState1148, ZEvent::VoteState1149, ZEvent::VoteState1150})
        zembrica->dialogReceivers().votingDialog.post(number);
    ASSERT_TRUE(waitFor([&] { return boxes.texts().size() == 3; }, 2s));
    QStringList texts = boxes.texts();
    // The order in which the boxes are recorded is not part of the test, so both lists are sorted
    // before they are compared.
    texts.sort();
    QStringList expected{"您投票成功", "投票失败", "您已经投票，不能再投票"};
    expected.sort();
    EXPECT_EQ(texts, expected);
    ballot.hide();
    zembrica->dialogReceivers().votingDialog.post(ZEvent::VoteState1148);
    // Delivers the late notice at once, which lets the test check that no box appeared without
    // waiting for a timeout.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(boxes.texts().size(), 3) << "a late box after the dialog was closed";
}

TEST_F(VoteDialogs, ReloadingAsksAgainAndEmptiesTheOptions)
{
    VotingDlg ballot(DialogSession::of(*zembrica));
    ballot.Reload();
    ballot.Reload();
    // Two reloads give exactly two requests, so the constructor sends none. The vote list differs
    // here and asks when it is made.
    EXPECT_EQ(sent_.ofType(Wire::VoteInformation).size(), 2u);
    // The request carries one zero byte rather than an empty payload.
    EXPECT_EQ(sent_.ofType(Wire::VoteInformation)[0].payload, QByteArray(1, '\0'));
    const ZEvent::Votes votes{vote("2", "1", QStringLiteral("问"), "0", "1", {"甲", "乙"})};
    deliver(&ballot, ZEvent::VoteInformation, votes);
    clickRow(&ballot, ballot.voteTable(), 0);
    EXPECT_EQ(ballot.optionTable()->model()->rowCount(), 2);
    // The same votes arrive again, yet the options must go: they belong to a selection that a new
    // list ends.
    deliver(&ballot, ZEvent::VoteInformation, votes);
    EXPECT_EQ(ballot.optionTable()->model()->rowCount(), 0);
    EXPECT_EQ(ballot.optionTable()->model()->columnCount(), 0) << "headers before a row is clicked";
}

TEST_F(VoteDialogs, ResultButtonAsksForTheSelectedVoteAndShowsOneResultDialog)
{
    VotingDlg ballot(DialogSession::of(*zembrica));
    // No vote has been delivered or clicked yet, so there is nothing to ask about.
    click(&ballot, "pushButton_2");
    EXPECT_TRUE(sent_.all().empty()) << "without a selection";
    EXPECT_EQ(ballot.resultDialog(), nullptr);
    // An ended vote, for which casting is refused but the result can still be asked.
    deliver(&ballot, ZEvent::VoteInformation, ZEvent::Votes{vote("31", "2", QStringLiteral("问"), "0", "1", {"a", "b"})});
    clickRow(&ballot, ballot.voteTable(), 0);
    click(&ballot, "pushButton_2");
    click(&ballot, "pushButton_2");
    const auto frames = sent_.ofType(Wire::VoteResult);
    // Each click sends a request of its own, even though the first has already opened the result
    // dialog.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, QByteArray("31"));
    // Guards the pointer, so the last check can tell a dialog that was hidden from one that was
    // deleted.
    QPointer<VoteResult> result = ballot.resultDialog();
    ASSERT_TRUE(result);
    // Without a parent no other widget deletes it, and it is a window of its own.
    EXPECT_EQ(result->parentWidget(), nullptr);
    EXPECT_TRUE(result->isModal());
    EXPECT_TRUE(result->isVisible());
    // The dialog must be registered by now, because the answer to the request is delivered through
    // this receiver.
    EXPECT_TRUE(zembrica->dialogReceivers().voteResultDialog.exists());
    // This is the result dialog's own pushButton. The ballot has another one of the same name,
    // which casts the vote.
    click(result, "pushButton");
    EXPECT_TRUE(result && !result->isVisible()) << "closing only hides it";
}

// ---------------------------------------------------------------------------
// Result

CVoteMSGResult result(const std::string &named, const std::vector<std::vector<QString>> &voters)
{
    CVoteMSGResult r{"1", "2", "8", "7", gbk(QStringLiteral("去哪里")), "1", named, {}};
    char label = 'A';
    for (const auto &names : voters) {
        // The label is used twice, as the name and at the end of the text, so it is advanced after
        // both: the first option is A with 地点A.
        CVoteDataResult option{"1", "1", std::string(1, label), gbk(QStringLiteral("地点") + QChar(label)), {}};
        ++label;
        for (const QString &name : names)
            option.userNames.push_back(gbk(name));
        r.voteData.push_back(option);
    }
    return r;
}

struct ResultCase {
    const char *name;
    CVoteMSGResult vote;
    // The expected cells, one list for each option, in the order of the result's columns.
    std::vector<QStringList> rows;
};

class ResultRows : public VoteDialogs, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(ResultRows, CountsSharesAndVoters)
{
    const ResultCase &c = GetParam();
    VoteResult dialog(DialogSession::of(*zembrica));
    deliver(&dialog, ZEvent::VoteResult, ZEvent::VoteResults{c.vote});
    EXPECT_EQ(dialog.question()->toPlainText(), QStringLiteral("去哪里"));
    const QAbstractItemModel *model = dialog.table()->model();
    // Stops before the loop when the numbers differ, so that no missing row is read.
    ASSERT_EQ(model->rowCount(), static_cast<int>(c.rows.size()));
    for (std::size_t r = 0; r < c.rows.size(); ++r)
        EXPECT_EQ(row(model, static_cast<int>(r)), c.rows[r]);
    EXPECT_EQ(headers(model), (QStringList{"选项名称", "投票项名称", "投票人数", "投票占比例", "投票人"}));
}

// One vote of three gives 33.33% and two give 66.67%, rounded to two decimals. With no votes the
// share is 0.00%, so the zero total must not be divided by. An anonymous vote still has names in
// its data, and the dialog has to hide them while counting them.
INSTANTIATE_TEST_SUITE_P(
    Votes, ResultRows,
    ::testing::Values(
        ResultCase{"named_one_of_three",
                   result("1", {{"李四"}, {"王五", "张三"}, {}}),
                   {{"A", "地点A", "1", "33.33%", "李四"},
                    {"B", "地点B", "2", "66.67%", "王五,张三"},
                    {"C", "地点C", "0", "0.00%", ""}}},
        ResultCase{"anonymous_hides_the_names",
                   result("0", {{"李四"}, {"王五", "张三"}}),
                   {{"A", "地点A", "1", "33.33%", "无记名投票"}, {"B", "地点B", "2", "66.67%", "无记名投票"}}},
        ResultCase{"nobody_voted", result("1", {{}, {}}), {{"A", "地点A", "0", "0.00%", ""}, {"B", "地点B", "0", "0.00%", ""}}},
        ResultCase{"no_options", result("1", {}), {}}),
    [](const ::testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

TEST_F(VoteDialogs, AResultWithoutAVoteShowsNothing)
{
    VoteResult dialog(DialogSession::of(*zembrica));
    // Fills the dialog first. On a new one the checks below would hold without the empty answer
    // doing anything.
    deliver(&dialog, ZEvent::VoteResult, ZEvent::VoteResults{result("1", {{"李四"}})});
    deliver(&dialog, ZEvent::VoteResult, ZEvent::VoteResults{});
    EXPECT_TRUE(dialog.question()->toPlainText().isEmpty());
    EXPECT_EQ(dialog.table()->model()->rowCount(), 0);
}

} // namespace
