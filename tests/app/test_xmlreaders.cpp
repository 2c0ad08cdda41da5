// Readers against received documents, good and bad.
#include "CConferenceManager.h"
#include "ConfContent.h"
#include "Note.h"
#include "sign.h"
#include "voteInfo.h"
#include "xmldocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A literal with its embedded NULs.
template <std::size_t N>
std::string bytes(const char (&text)[N])
{
    // N counts the literal's closing NUL, hence N - 1. Passing the length keeps embedded NULs;
    // building the string from the pointer alone would stop at the first one.
    return std::string(text, N - 1);
}

// Builds a document with one good record followed by a chain of nested elements; nested(2) adds
// <d><d></d></d>. The record stands before the chain and the tags balance, so a result of zero
// records means the depth alone made the reader refuse the whole document.
std::string nested(int depth)
{
    std::string text = "<ConferenceManager><UserManagerMessage userName=\"a\"/>";
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    return text + "</ConferenceManager>";
}

// One document and the number of user records it must yield. The document is a std::string because
// some cases carry embedded NULs. The label doubles as the test's name, so it must be unique in
// the table and hold only characters gtest accepts there.
struct ListCase {
    const char *label;
    std::string document;
    std::size_t expectedRecords;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ListCase. It
// prints the label instead of gtest's default dump of the object's bytes.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.label;
}

class UserListReading : public ::testing::TestWithParam<ListCase> {};

// Each case starts with a fresh reader and an empty list, because GetUserInfo appends to what the
// list already holds.
TEST_P(UserListReading, YieldsOnlyWellFormedRecordsAndNeverCrashes)
{
    CConferenceMangerMessage reader;
    std::vector<CUserManager> users;
    reader.GetUserInfo(GetParam().document, users);
    EXPECT_EQ(users.size(), GetParam().expectedRecords);
}

// A document that is not well formed yields nothing, even when a complete record precedes the
// fault, as in UnclosedRoot. The two NUL cases differ in what is left before the NUL: a closed
// root gives its one record, an open root gives none. NestedTooDeep is built from kMaxDepth, so it
// follows a change of that limit.
INSTANTIATE_TEST_SUITE_P(
    Documents, UserListReading,
    ::testing::Values(
        ListCase{"TwoRecords",
                 "<ConferenceManager><UserManagerMessage userName=\"a\"/><UserManagerMessage userName=\"b\"/>"
                 "</ConferenceManager>",
                 2},
        ListCase{"OtherRootIsReadAlike", "<Whatever><UserManagerMessage userName=\"a\"/></Whatever>", 1},
        ListCase{"RecordsOneLevelDeeperAreNotRead",
                 "<ConferenceManager><x><UserManagerMessage userName=\"a\"/></x></ConferenceManager>", 0},
        ListCase{"OtherRecordKindsAreSkipped",
                 "<ConferenceManager><DeptManagerMessage deptID=\"1\"/><UserManagerMessage/></ConferenceManager>",
                 1},
        ListCase{"NoRecords", "<ConferenceManager/>", 0},
        ListCase{"EmptyText", "", 0},
        ListCase{"NotXml", "hello", 0},
        ListCase{"UnclosedRoot", "<ConferenceManager><UserManagerMessage userName=\"a\"/>", 0},
        ListCase{"CutInsideAttribute", "<ConferenceManager><UserManagerMessage userName=\"a", 0},
        ListCase{"MismatchedTags", "<ConferenceManager><UserManagerMessage></x></ConferenceManager>", 0},
        ListCase{"ModeratelyNestedIsFine", nested(20), 1},
        ListCase{"NestedTooDeep", nested(XmlDocument::kMaxDepth + 5), 0},
        ListCase{"HostileDepth", nested(100000), 0},
        ListCase{"TextAfterNulIsIgnored",
                 bytes("<ConferenceManager><UserManagerMessage userName=\"a\"/></ConferenceManager>\0<junk"),
                 1},
        ListCase{"NulInsideCutsTheDocument",
                 bytes("<ConferenceManager><UserManagerMessage userName=\"a\"/>\0</ConferenceManager>"),
                 0}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.label); });

TEST(PayloadText, EndsAtTheFirstNulOrThePayloadEnd)
{
    // The braces add no terminator, so sizeof is exactly the payload length: 7 here, of which the
    // 4 bytes before the NUL are kept. The second array has no NUL at all, so only the length
    // passed in may end the read.
    const char withNul[] = {'<', 'a', '/', '>', '\0', '<', 'b'};
    EXPECT_EQ(XmlDocument::payloadText(withNul, sizeof(withNul)), "<a/>");
    const char withoutNul[] = {'<', 'a', '/', '>'};
    EXPECT_EQ(XmlDocument::payloadText(withoutNul, sizeof(withoutNul)), "<a/>");
    EXPECT_EQ(XmlDocument::payloadText(withoutNul, 0), "");
    // A null payload gives empty text even when the length claims 5 bytes.
    EXPECT_EQ(XmlDocument::payloadText(nullptr, 5), "");
}

TEST(UserRecord, MissingAttributeIsEmptyAndExtraIsIgnored)
{
    CConferenceMangerMessage reader;
    std::vector<CUserManager> users;
    // The unknown attribute must not disturb its neighbours, and phone is left out so that its
    // field is seen to come back empty.
    reader.GetUserInfo("<ConferenceManager><UserManagerMessage userID=\"4\" userName=\"a\" password=\"x\" "
                       "isChairMan=\"1\" deptID=\"2\" unknown=\"z\"/></ConferenceManager>",
                       users);
    // Asserted, not expected, because the lines below index the first element.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userID, "4");
    EXPECT_EQ(users[0].password, "x");
    EXPECT_EQ(users[0].deptID, "2");
    EXPECT_EQ(users[0].phone, "");
}

TEST(UserRecord, ValuesComeBackByteForByte)
{
    // Escaped markup, raw and escaped line breaks and GBK bytes, unchanged.
    CConferenceMangerMessage reader;
    std::vector<CUserManager> users;
    reader.GetUserInfo("<ConferenceManager>\r\n<UserManagerMessage userName=\"&lt;&amp;&quot;&apos;&gt;\" "
                       "phone=\"1\r\n2\n  3&#10;4\" password=\"\xD5\xC5\xC8\xFD\"/>\r\n</ConferenceManager>\r\n",
                       users);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userName, "<&\"'>");
    // The raw CR LF and LF survive, and the character reference for 10 becomes a plain LF.
    // Standard XML attribute normalisation would turn the raw breaks into spaces, so this guards
    // against a parser that applies it.
    EXPECT_EQ(users[0].phone, "1\r\n2\n  3\n4");
    // The four bytes come back as they went in: the reader does no charset conversion, so decoding
    // is left to its callers.
    EXPECT_EQ(users[0].password, "\xD5\xC5\xC8\xFD");
}

TEST(UserRecord, ReaderAppendsWithoutClearingAndFiltersByDepartment)
{
    const std::string document = "<ConferenceManager><UserManagerMessage userName=\"a\" deptID=\"1\"/>"
                                 "<UserManagerMessage userName=\"b\" deptID=\"2\"/>"
                                 "<UserManagerMessage userName=\"c\" deptID=\"junk\"/></ConferenceManager>";
    CConferenceMangerMessage reader;
    // The list starts with one default record, so 1 kept plus 3 read gives the 4 expected below. A
    // caller that wants only the new records must clear its list first.
    std::vector<CUserManager> users(1);
    reader.GetUserInfo(document, users);
    EXPECT_EQ(users.size(), 4u);
    std::vector<CUserManager> department2;
    // With a department as third argument only matching records are added. The one whose deptID is
    // junk is skipped here, yet it was counted in the unfiltered read above.
    reader.GetUserInfo(document, department2, 2);
    ASSERT_EQ(department2.size(), 1u);
    EXPECT_EQ(department2[0].userName, "b");
}

TEST(OtherLists, DepartmentsRoomsAndRoomAccessReadEveryAttribute)
{
    // Puts three kinds of record into one document, then reads it once per kind. Each reader must
    // pick out its own elements and pass over the other two, which the size checks of 1 confirm.
    CConferenceMangerMessage writer;
    writer.Init();
    writer.AddDeptInfo("5", "d", "m", "p");
    writer.FininshAdd();
    writer.AddConfInfo("9", "r", "c", "1", "pw", "2", "512", "256", "b", "e", "10", "5", "1", "post");
    writer.FininshAdd();
    writer.AddUserEnterRoomSettting("9", "u", "1");
    writer.FininshAdd();
    const std::string document = writer.GetDoc();

    CConferenceMangerMessage reader;
    std::vector<CDeptManager> depts;
    reader.GetDeptInfo(document, depts);
    ASSERT_EQ(depts.size(), 1u);
    EXPECT_EQ(depts[0].deptID + depts[0].deptName + depts[0].deptManager + depts[0].deptPhone, "5dmp");

    std::vector<CConferenceManager> rooms;
    reader.GetConfInfo(document, rooms);
    ASSERT_EQ(rooms.size(), 1u);
    const CConferenceManager &room = rooms[0];
    // The separators make an empty or shifted value visible. The name comes before the id here,
    // whereas AddConfInfo takes the id first, so \"9\", \"r\" is written and r|9 is expected.
    EXPECT_EQ(room.roomName + "|" + room.roomID + "|" + room.count + "|" + room.isPW + "|" + room.roomPW + "|" +
                  room.type + "|" + room.limitVideo + "|" + room.limitFile + "|" + room.beginTime + "|" +
                  room.endTime + "|" + room.attendNum + "|" + room.roomDeptID + "|" + room.roomDeptShow + "|" +
                  room.postUserName,
              "r|9|c|1|pw|2|512|256|b|e|10|5|1|post");
    // The room belongs to department 5, so asking for 6 must leave the list empty.
    std::vector<CConferenceManager> otherDepartment;
    reader.GetConfInfo(document, otherDepartment, 6);
    EXPECT_TRUE(otherDepartment.empty());

    std::vector<UserEnterRoomSettting> access;
    reader.GetUserEnterRoomSetting(document, access);
    ASSERT_EQ(access.size(), 1u);
    EXPECT_EQ(access[0].roomID + access[0].userName + access[0].type, "9u1");
}

TEST(ConfContentReading, LastNodeWinsAndNoNodeKeepsTheValues)
{
    // One string for each of the twelve output arguments, preset to a marker so that an untouched
    // value can be told from one overwritten with empty text.
    std::string v[12];
    for (auto &value : v)
        value = "old";
    CConfContent reader;
    // Without a ConfContentNode the reader leaves the arguments alone, so callers see whatever
    // they passed in. The first and last are checked.
    reader.GetConfContentInfo("<ConfContent/>", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                              v[10], v[11]);
    EXPECT_EQ(v[0], "old");
    EXPECT_EQ(v[11], "old");

    // Only the first node has roomDeptShow, the attribute behind v[11]. Its absence from the
    // second node shows whether values leak from one node to the next.
    reader.GetConfContentInfo("<ConfContent><ConfContentNode roomName=\"first\" content=\"x\" roomDeptShow=\"1\"/>"
                              "<ConfContentNode roomName=\"second\" content=\"a&lt;b&amp;c\"/></ConfContent>",
                              v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    EXPECT_EQ(v[0], "second");
    EXPECT_EQ(v[1], "a<b&c");
    // Absent in the winning node: empty, not the first node's value.
    EXPECT_EQ(v[11], "");
}

TEST(ConfContentReading, WrittenContentReadsBackUnchanged)
{
    CConfContent writer;
    // The content mixes the five characters XML escapes with a raw CR LF, so writer and reader
    // must agree on both. The tenth argument, 3, is the one that returns as v[9].
    writer.AddConfContentInfo("r", "<&\"'>\r\nline2", "1", "pw", "0", "1", "2", "b", "e", "3", "4", "0");
    writer.FininshAdd();
    std::string v[12];
    CConfContent reader;
    reader.GetConfContentInfo(writer.GetDoc(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                              v[11]);
    EXPECT_EQ(v[1], "<&\"'>\r\nline2");
    EXPECT_EQ(v[9], "3");
}

TEST(NoteReading, NoNodeGivesEmptyNoteAndQuotesSurvive)
{
    CNote reader;
    std::string room, user, content;
    reader.GetNoteInfo("<Note/>", room, user, content);
    EXPECT_EQ(content, "");

    CNote writer;
    // The quotes would end the attribute early if written unescaped, and the tag-like text would
    // break the markup. The line break has to survive as well.
    writer.AddNoteInfo("7", "alice", "he said \"<no>\"\nthen left");
    writer.FininshAdd();
    reader.GetNoteInfo(writer.GetDoc(), room, user, content);
    EXPECT_EQ(room, "7");
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(content, "he said \"<no>\"\nthen left");
}

// One attribute text and the integer it must read as; 0 stands for whatever cannot be converted as
// well as for an empty value.
struct NumberCase {
    const char *label;
    const char *text;
    int expected;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.label;
}

class SignHistoryNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SignHistoryNumbers, JunkNeverThrows)
{
    // The same text goes into roomID and number, so each case covers both conversions. A bad
    // number must not cost the record, which is still expected in the list.
    const std::string document = std::string("<SignData><SignMessage roomID=\"") + GetParam().text +
                                 "\" number=\"" + GetParam().text + "\" userNames=\"a,b\"/></SignData>";
    CSignDataMessage reader;
    std::vector<CSignData> history;
    reader.GetSignInfo(document, history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].roomID(), GetParam().expected);
    EXPECT_EQ(history[0].number(), GetParam().expected);
    // The document gives no state, and the reader reports -1 for it. The signers stay in the
    // joined text of userNames(); names() is not filled from it, so code working on history must
    // not rely on that list.
    EXPECT_EQ(history[0].state(), -1);
    EXPECT_TRUE(history[0].names().empty());
    EXPECT_EQ(history[0].userNames(), "a,b");
}

// The whole text must be a decimal number, with blanks around it allowed: 7x gives 0, not 7, and
// 0x10 gives 0, not 16. At the upper limit 2147483647 is kept, and one more gives 0 instead of
// wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(Values, SignHistoryNumbers,
                         ::testing::Values(NumberCase{"Decimal", "12", 12}, NumberCase{"Negative", "-3", -3},
                                           NumberCase{"Blanks", " 5 ", 5}, NumberCase{"Empty", "", 0},
                                           NumberCase{"Letters", "abc", 0}, NumberCase{"TrailingJunk", "7x", 0},
                                           NumberCase{"Hex", "0x10", 0},
                                           NumberCase{"TooLarge", "99999999999999999999", 0},
                                           NumberCase{"BeyondInt32", "2147483648", 0},
                                           NumberCase{"Int32Max", "2147483647", 2147483647}),
                         [](const ::testing::TestParamInfo<NumberCase> &info) {
                             return std::string(info.param.label);
                         });

TEST(SignHistory, DocumentWithoutRecordsLeavesTheListEmpty)
{
    CSignDataMessage reader;
    std::vector<CSignData> history;
    // Both reads use the same list, so the single check at the end covers a root without children
    // and a root holding only a foreign element.
    reader.GetSignInfo("<SignData/>", history);
    reader.GetSignInfo("<SignData><Other roomID=\"1\"/></SignData>", history);
    EXPECT_TRUE(history.empty());
}

TEST(VoteReading, OptionsBelongToTheirVoteInOrder)
{
    CVoteMessage reader;
    std::vector<CVoteMSG> votes;
    // Three placements of options: two inside the first vote, none in the second, and one directly
    // under the root. The last must neither join a vote nor become one, so two votes are expected.
    reader.GetVoteInfo("<Vote>"
                       "<VoteMessage id=\"1\" status=\"0\" spanTime=\"8\" roomID=\"7\" MSG=\"q\" isMulti=\"1\" "
                       "isSinged=\"0\"><voteNode id=\"10\" voteID=\"1\" name=\"A\" value=\"x\"/>"
                       "<voteNode id=\"11\" voteID=\"1\" name=\"B\" value=\"y\"/></VoteMessage>"
                       "<VoteMessage id=\"2\"/>"
                       "<voteNode id=\"99\"/>"
                       "</Vote>",
                       votes);
    ASSERT_EQ(votes.size(), 2u);
    // Joining the fields checks them in one comparison: 1, 0, 8, 7, q, 1, 0 gives 1087q10.
    EXPECT_EQ(votes[0].id + votes[0].status + votes[0].spanTime + votes[0].roomID + votes[0].MSG +
                  votes[0].isMulti + votes[0].isSinged,
              "1087q10");
    ASSERT_EQ(votes[0].voteData.size(), 2u);
    EXPECT_EQ(votes[0].voteData[1].id + votes[0].voteData[1].voteID + votes[0].voteData[1].name +
                  votes[0].voteData[1].value,
              "111By");
    // A vote without options, and options straight under the root, not read.
    EXPECT_TRUE(votes[1].voteData.empty());
    EXPECT_EQ(votes[1].MSG, "");
}

TEST(VoteReading, ResultCarriesEachOptionsVoters)
{
    CVoteMessage reader;
    std::vector<CVoteMSGResult> results;
    // Voters sit one level below their option, as userNode elements. The second option has none
    // and must still appear, with an empty list.
    reader.GetVoteInfoResult("<Vote><VoteMessage id=\"1\" MSG=\"q\">"
                             "<voteNode id=\"10\" name=\"A\"><userNode username=\"amy\"/><userNode username=\"bob\"/>"
                             "</voteNode><voteNode id=\"11\" name=\"B\"/></VoteMessage></Vote>",
                             results);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].voteData.size(), 2u);
    // The outer parentheses are needed: without them the macro would take the comma between the
    // braces as an argument separator.
    EXPECT_EQ(results[0].voteData[0].userNames, (std::vector<std::string>{"amy", "bob"}));
    EXPECT_TRUE(results[0].voteData[1].userNames.empty());
}

TEST(VoteReading, BadDocumentsYieldNoVotes)
{
    CVoteMessage reader;
    std::vector<CVoteMSG> votes;
    std::vector<CVoteMSGResult> results;
    // Neither the vote nor its 5000 nested options are ever closed, so the text is malformed as
    // well as deep, and both vote readers have to refuse it without yielding the vote at its
    // start.
    std::string deep = "<Vote><VoteMessage id=\"1\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<voteNode>";
    reader.GetVoteInfo(deep, votes);
    // Here the nesting is shallow and only the closing tag of the vote is missing. It reads into
    // the same list as the call before, so one emptiness check covers both.
    reader.GetVoteInfo("<Vote><VoteMessage id=\"1\"></Vote>", votes);
    reader.GetVoteInfoResult(deep, results);
    EXPECT_TRUE(votes.empty());
    EXPECT_TRUE(results.empty());
}

} // namespace
