// The simulated server's sign-in records and votes without a connection:
// who may change them, how ballots are judged, and what the answers hold.
#include "gbktext.h"
#include "sign.h"
#include "signvotes.h"
#include "voteInfo.h"
#include "wire.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const QString &text)
{
    return GbkText::fromUnicode(text);
}

// Room, name and chairman flag. The sender from the other room is a chairman too, so when he sees
// nothing the reason is the room and not his rank.
const SignVoteRecords::Sender kChairman{1, gbk(QStringLiteral("张三")), true};
const SignVoteRecords::Sender kMember{1, gbk(QStringLiteral("李四")), false};
const SignVoteRecords::Sender kOtherRoom{2, gbk(QStringLiteral("王五")), true};

QByteArray voteDocument(const std::string &id, const std::string &status, const std::string &multi,
                        const std::vector<std::string> &options)
{
    CVoteMessage document;
    document.Init();
    // The id is "-1" for a vote yet to be created. The status runs from "-1" for a new vote over
    // "0", still unpublished, to "1" for open and "2" for ended.
    document.AddVoteInfo(id, status, "8", "1", gbk(QStringLiteral("去哪里")).toStdString(), multi, "1");
    for (const std::string &option : options)
        document.AddVoteVlaue("-1", id, option, option);
    document.FininshAdd();
    return QByteArray::fromStdString(document.GetDoc());
}

// The claimed name is written into the document and every option of it, so a test can check that
// the server takes the voter from the connection instead. With no option ids the ballot is empty.
QByteArray ballot(const std::string &id, const std::vector<std::string> &optionIds, const std::string &claimed)
{
    CVoteMessage document;
    document.Init();
    document.AddVoteCheckInfo(id, "1", "8", "1", "", "0", "1", claimed);
    for (const std::string &option : optionIds)
        document.AddVoteVlaueCheck(option, id, claimed);
    document.FininshAdd();
    return QByteArray::fromStdString(document.GetDoc());
}

std::vector<CVoteMSG> votesOf(SignVoteRecords &records, const SignVoteRecords::Sender &who, int type)
{
    const auto replies = records.handle(who, type, QByteArray(1, '\0'));
    std::vector<CVoteMSG> votes;
    // Yields an empty list both when no reply comes and when the reply holds no votes; the tests
    // do not tell these apart.
    if (replies.size() == 1 && replies[0].type == type)
        CVoteMessage().GetVoteInfo(replies[0].payload.toStdString(), votes);
    return votes;
}

int cast(SignVoteRecords &records, const SignVoteRecords::Sender &who, const QByteArray &document)
{
    const auto replies = records.handle(who, Wire::VoteCast, document);
    // The type of the single reply is the verdict on the ballot: 97 counted, 98 already voted, 100
    // refused. Anything but one reply gives -1.
    return replies.size() == 1 ? replies[0].type : -1;
}

TEST(SimSignVotes, OnlyAChairmanChangesVotesAndEveryoneSeesThePublishedOnes)
{
    SignVoteRecords records;
    records.handle(kMember, Wire::VoteCreate, voteDocument("-1", "-1", "0", {"A", "B"}));
    EXPECT_TRUE(votesOf(records, kChairman, Wire::VoteList).empty());
    records.handle(kChairman, Wire::VoteCreate, voteDocument("-1", "-1", "0", {"A", "B"}));
    // The list shows the chairman unpublished votes too; VoteInformation offers only published
    // ones.
    auto list = votesOf(records, kChairman, Wire::VoteList);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, "-1");
    EXPECT_TRUE(votesOf(records, kMember, Wire::VoteInformation).empty()) << "offered before it was published";
    EXPECT_TRUE(votesOf(records, kOtherRoom, Wire::VoteList).empty()) << "seen in another room";

    // A change before publication replaces the options; a member's publication is ignored.
    const std::string id = list[0].id;
    records.handle(kChairman, Wire::VotePublish, voteDocument(id, "0", "0", {"A", "B", "C"}));
    // Carries status "1", so the "0" expected below shows that it had no effect.
    records.handle(kMember, Wire::VotePublish, voteDocument(id, "1", "0", {"A", "B", "C"}));
    list = votesOf(records, kChairman, Wire::VoteList);
    ASSERT_EQ(list[0].voteData.size(), 3u);
    EXPECT_EQ(list[0].status, "0");
    records.handle(kChairman, Wire::VotePublish, voteDocument(id, "1", "0", {"A", "B", "C"}));
    const auto offered = votesOf(records, kMember, Wire::VoteInformation);
    ASSERT_EQ(offered.size(), 1u);
    // The list was fetched before publishing and the offer after it. Ballots name options by id,
    // so ids must survive the publication.
    EXPECT_EQ(offered[0].voteData[1].id, list[0].voteData[1].id) << "publishing changed the option ids";

    // A deletion carries the bare id as text, not a document.
    records.handle(kMember, Wire::VoteDelete, QByteArray::fromStdString(id));
    EXPECT_EQ(votesOf(records, kChairman, Wire::VoteList).size(), 1u);
    records.handle(kChairman, Wire::VoteDelete, QByteArray::fromStdString(id));
    EXPECT_TRUE(votesOf(records, kChairman, Wire::VoteList).empty());
}

TEST(SimSignVotes, BallotsAreJudgedAndCountedForTheConnectionsUser)
{
    SignVoteRecords records;
    records.handle(kChairman, Wire::VoteCreate, voteDocument("-1", "-1", "0", {"A", "B"}));
    const CVoteMSG created = votesOf(records, kChairman, Wire::VoteList).at(0);
    const std::string a = created.voteData[0].id, b = created.voteData[1].id;
    EXPECT_EQ(cast(records, kMember, ballot(created.id, {a}, "x")), Wire::VoteNotice100) << "not yet open";
    records.handle(kChairman, Wire::VotePublish, voteDocument(created.id, "1", "0", {"A", "B"}));

    struct Case {
        const char *name;
        SignVoteRecords::Sender who;
        std::vector<std::string> options;
        int answer;
    };
    const SignVoteRecords::Sender wang{1, gbk(QStringLiteral("王五")), false};
    // The order of the cases matters. The three refused ballots come first and must not use up the
    // member's vote, so the fourth is still counted; only after that does another one bring 98.
    for (const Case &c : {Case{"no option", kMember, {}, Wire::VoteNotice100},
                          Case{"two on a single vote", kMember, {a, b}, Wire::VoteNotice100},
                          Case{"unknown option", kMember, {"999"}, Wire::VoteNotice100},
                          Case{"counted", kMember, {a}, Wire::VoteNotice97},
                          Case{"second ballot", kMember, {b}, Wire::VoteNotice98},
                          Case{"another member", wang, {b}, Wire::VoteNotice97},
                          Case{"the chairman", kChairman, {b}, Wire::VoteNotice97}})
        EXPECT_EQ(cast(records, c.who, ballot(created.id, c.options, "冒名")), c.answer) << c.name;

    // Ends the vote while naming a different option; the results below must still show the two
    // original ones.
    records.handle(kChairman, Wire::VotePublish, voteDocument(created.id, "2", "0", {"X"}));
    // Wang has voted already, yet the answer is 100 and not 98: the ended vote is noticed before
    // the second ballot.
    EXPECT_EQ(cast(records, wang, ballot(created.id, {a}, "")), Wire::VoteNotice100) << "after the end";

    const auto replies = records.handle(kMember, Wire::VoteResult, QByteArray::fromStdString(created.id));
    ASSERT_EQ(replies.size(), 1u);
    std::vector<CVoteMSGResult> results;
    CVoteMessage().GetVoteInfoResult(replies[0].payload.toStdString(), results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, "2");
    ASSERT_EQ(results[0].voteData.size(), 2u) << "ending changed the options";
    EXPECT_EQ(results[0].voteData[0].userNames, std::vector<std::string>{gbk(QStringLiteral("李四")).toStdString()});
    // Voters are listed in the order in which they voted, under their connection's names; the
    // claimed name appears nowhere.
    EXPECT_EQ(results[0].voteData[1].userNames,
              (std::vector<std::string>{gbk(QStringLiteral("王五")).toStdString(), gbk(QStringLiteral("张三")).toStdString()}));
}

TEST(SimSignVotes, SignInHistoryPerRoomKeptFromTheChairmanAndCleared)
{
    SignVoteRecords records;
    CSignData record;
    record.BeginSign();
    record.setRoomID(1);
    // The second argument marks the chairman, whose name later reads back with the suffix for that
    // role.
    record.AddUser(gbk(QStringLiteral("张三")).toStdString(), 1);
    record.AddUser(gbk(QStringLiteral("李四")).toStdString(), 0);
    const QByteArray upload = QByteArray::fromStdString(CSignDataMessage::UploadDocument(record));
    // Both senders upload the same record, so finding exactly one afterwards means the member's
    // was dropped. Reading the history is open to members.
    records.handle(kMember, Wire::SignUpload, upload);
    records.handle(kChairman, Wire::SignUpload, upload);
    const auto history = [&](const SignVoteRecords::Sender &who) {
        std::vector<CSignData> list;
        const auto replies = records.handle(who, Wire::SignRecords, QByteArray(1, '\0'));
        if (replies.size() == 1)
            CSignDataMessage().GetSignInfo(replies[0].payload.toStdString(), list);
        return list;
    };
    auto kept = history(kMember);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].number(), 2);
    EXPECT_EQ(kept[0].userNames(), gbk(QStringLiteral("张三(主席),李四")).toStdString());
    EXPECT_TRUE(history(kOtherRoom).empty());
    records.handle(kMember, Wire::SignDelete, QByteArray(1, '\0'));
    // The member's deletion just before must have changed nothing.
    EXPECT_EQ(history(kChairman).size(), 1u);
    records.handle(kChairman, Wire::SignDelete, QByteArray(1, '\0'));
    EXPECT_TRUE(history(kChairman).empty());
}

TEST(SimSignVotes, PreloadedStatements)
{
    SignVoteRecords records;
    QString error;
    const auto parse = [&](const QString &line) {
        // Splits on runs of white space, so the list of names in a sign statement must not contain
        // any.
        return records.parse(line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts), &error);
    };
    using S = SignVoteRecords::Statement;
    EXPECT_EQ(parse(QStringLiteral("vote 1 1 0 1 年会地点 北京 上海")), S::Read);
    // Depends on the vote statement before it, which created vote 1. The letter picks the option
    // by position, so B is the second.
    EXPECT_EQ(parse(QStringLiteral("ballot 1 李四 B")), S::Read);
    EXPECT_EQ(parse(QStringLiteral("sign 1 2026-12-17 09:00:00 周会 张三(主席),李四")), S::Read);
    // Differs in form from the accepted vote only in its second number, 9, which is out of range.
    // The next one fails for having a single option, and the ballot after it for naming a vote
    // that does not exist.
    EXPECT_EQ(parse(QStringLiteral("vote 1 9 0 1 问题 甲 乙")), S::Bad);
    EXPECT_EQ(parse(QStringLiteral("vote 1 1 0 1 问题 甲")), S::Bad);
    EXPECT_EQ(parse(QStringLiteral("ballot 7 李四 A")), S::Bad);
    EXPECT_EQ(parse(QStringLiteral("room 1 大厅")), S::NotMine);

    // A verdict of 98 and not 100 also shows that the preloaded vote is open and has the id 1.
    EXPECT_EQ(cast(records, kMember, ballot("1", {"1"}, "")), Wire::VoteNotice98) << "the preloaded ballot";
    const auto offered = votesOf(records, kChairman, Wire::VoteInformation);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].MSG, gbk(QStringLiteral("年会地点")).toStdString());
    // Preloaded options are named by letter in their order, so the second is B.
    EXPECT_EQ(offered[0].voteData[1].name, "B");
    const auto replies = records.handle(kChairman, Wire::SignRecords, QByteArray(1, '\0'));
    std::vector<CSignData> history;
    CSignDataMessage().GetSignInfo(replies.at(0).payload.toStdString(), history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].signTime(), "2026-12-17 09:00:00");
    // The count is taken from the comma-separated names of the statement: two people, the chairman
    // included.
    EXPECT_EQ(history[0].number(), 2);
}

} // namespace
