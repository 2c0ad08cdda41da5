// Golden documents: the exact bytes the server receives for each record.
#include "CConferenceManager.h"
#include "ConfContent.h"
#include "Note.h"
#include "gbktext.h"
#include "sign.h"
#include "voteInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Turns a UTF-8 literal from this source into the GBK bytes the writers are given for names and
// titles. The result is raw bytes, so it can be joined with plain ASCII pieces of a document.
std::string gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8)).toStdString();
}

// One record to write and the document it must give. The writer is kept as a function, so it runs
// inside the test body; the expected text is put together earlier, when the parameters are
// generated, so gbk() has to work before any test has started.
struct GoldenCase {
    const char *label;
    std::function<std::string()> build;
    std::string expected;
};

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.label;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

// Compares whole documents, so attribute order, escaping, the CR LF after each element and the one
// at the end all count. Adding or moving an attribute in a writer therefore fails its case here.
TEST_P(Golden, WritesTheExactBytes)
{
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

std::string addUser()
{
    CConferenceMangerMessage message;
    message.Init();
    // The empty id must still be written, as userID=\"\". The password shows the escaping: p&<1>
    // becomes p&amp;&lt;1&gt;.
    message.AddUserInfo("", gbk("张三"), "p&<1>", "0", "3", "010-1234");
    message.FininshAdd();
    return message.GetDoc();
}

std::string addDepartment()
{
    CConferenceMangerMessage message;
    message.Init();
    // The id is passed as text, and -1 must reach the document unchanged.
    message.AddDeptInfo("-1", gbk("研发部"), gbk("李四"), "5678");
    message.FininshAdd();
    return message.GetDoc();
}

std::string addRoom()
{
    CConferenceMangerMessage message;
    message.Init();
    // The password alone is not passed through gbk(), so it stays UTF-8 and appears as six bytes
    // in the expected text while the names around it are GBK. The document mixes two encodings,
    // and the writer must copy both without converting either.
    message.AddConfInfo("", gbk("会议室一"), "", "1", "密码", "2", "512", "256", "2026-01-01 08:00:00",
                        "2026-12-31 18:00:00", "0", "4", "1", gbk("王五"));
    message.FininshAdd();
    return message.GetDoc();
}

std::string queryRoomAccess()
{
    CConferenceMangerMessage message;
    message.Init();
    message.AddUserEnterRoomSettting("7", "", "0");
    message.FininshAdd();
    return message.GetDoc();
}

std::string offerFileToTwo()
{
    CConferenceMangerMessage message;
    message.Init();
    // FininshAdd follows each record, so the second is written beside the first under the root and
    // not inside it.
    message.AddFileDownloadSetting("7", gbk("张三"), "plan.doc");
    message.FininshAdd();
    message.AddFileDownloadSetting("7", "bob", "plan.doc");
    message.FininshAdd();
    return message.GetDoc();
}

std::string changePassword()
{
    CConferenceMangerMessage message;
    message.Init();
    // Both kinds of quote are escaped, the single one to &apos; and the double one to &quot;,
    // although the attributes themselves are delimited by double quotes.
    message.AddSuperManagerPassword("old'pw", "new\"pw");
    message.FininshAdd();
    return message.GetDoc();
}

std::string requestContent()
{
    CConfContent content;
    // Called with two arguments, this writes a node with roomName and content only; the ten other
    // attributes are absent, not empty. Unlike the conference and vote writers, the content writer
    // is used here without an Init call.
    content.AddConfContentInfo(gbk("会议室一"), "");
    content.FininshAdd();
    return content.GetDoc();
}

std::string changeContent()
{
    CConfContent content;
    // The full call, giving all twelve attributes. ASCII markup characters follow GBK text in one
    // value, so escaping has to change a<b&c while leaving the bytes before it alone.
    content.AddConfContentInfo(gbk("会议室一"), gbk("议程") + " a<b&c", "1", "pw", "0", "512", "256",
                               "2026-01-01 08:00:00", "2026-12-31 18:00:00", "20", "2", "0");
    content.FininshAdd();
    return content.GetDoc();
}

std::string requestNote()
{
    CNote note;
    note.AddNoteInfo("7", "alice", "");
    note.FininshAdd();
    return note.GetDoc();
}

std::string saveNote()
{
    CNote note;
    // The CR LF is expected raw inside the attribute, not as character references, while both
    // kinds of quote and the angle brackets are escaped.
    note.AddNoteInfo("7", "alice", "say \"hi\"\r\nit's <ok>");
    note.FininshAdd();
    return note.GetDoc();
}

std::string newVote()
{
    CVoteMessage vote;
    vote.Init();
    // No FininshAdd comes between the vote and its options, so the voteNode elements land inside
    // this VoteMessage. The single call at the end closes the vote; calling it earlier would
    // change where the options go.
    vote.AddVoteInfo("-1", "-1", "8", "7", gbk("午饭吃什么"), "0", "1");
    vote.AddVoteVlaue("-1", "-1", "A", gbk("面条"));
    vote.AddVoteVlaue("-1", "-1", "B", gbk("米饭"));
    vote.FininshAdd();
    return vote.GetDoc();
}

std::string ballot()
{
    CVoteMessage vote;
    vote.Init();
    // The check variants write a ballot: the vote and each chosen option carry the voter's
    // username, and the options give only their own id and that of the vote, 30 and 12 for the
    // first, without name or value.
    vote.AddVoteCheckInfo("12", "1", "8", "7", "Q?", "1", "0", "alice");
    vote.AddVoteVlaueCheck("30", "12", "alice");
    vote.AddVoteVlaueCheck("31", "12", "alice");
    vote.FininshAdd();
    return vote.GetDoc();
}

// The labels become the test names. Expected texts are split around gbk() so that only the Chinese
// parts are converted and the rest stands as it is sent.
INSTANTIATE_TEST_SUITE_P(
    Records, Golden,
    ::testing::Values(
        GoldenCase{"AddUserWithEmptyIdAndEscapedPassword", addUser,
                   "<ConferenceManager>\r\n<UserManagerMessage userID=\"\" userName=\"" + gbk("张三") +
                       "\" password=\"p&amp;&lt;1&gt;\" isChairMan=\"0\" deptID=\"3\" phone=\"010-1234\"/>\r\n"
                       "</ConferenceManager>\r\n"},
        GoldenCase{"AddDepartmentWithIdMinusOne", addDepartment,
                   "<ConferenceManager>\r\n<DeptManagerMessage deptID=\"-1\" deptName=\"" + gbk("研发部") +
                       "\" deptManager=\"" + gbk("李四") + "\" deptPhone=\"5678\"/>\r\n</ConferenceManager>\r\n"},
        GoldenCase{"AddRoomWithUtf8PasswordAndGbkNames", addRoom,
                   "<ConferenceManager>\r\n<ConfManagerMessage roomID=\"\" roomName=\"" + gbk("会议室一") +
                       "\" count=\"\" isPW=\"1\" roomPW=\"\xE5\xAF\x86\xE7\xA0\x81\" type=\"2\" limitVideo=\"512\" "
                       "limitFile=\"256\" beginTime=\"2026-01-01 08:00:00\" endTime=\"2026-12-31 18:00:00\" "
                       "attendNum=\"0\" roomDeptID=\"4\" roomDeptShow=\"1\" postUserName=\"" +
                       gbk("王五") + "\"/>\r\n</ConferenceManager>\r\n"},
        GoldenCase{"QueryRoomAccess", queryRoomAccess,
                   "<ConferenceManager>\r\n<UserEnterRoomMessage roomID=\"7\" userName=\"\" type=\"0\"/>\r\n"
                   "</ConferenceManager>\r\n"},
        GoldenCase{"FileOfferToTwoParticipantsAsSiblings", offerFileToTwo,
                   "<ConferenceManager>\r\n<FileDownloadMessage roomID=\"7\" userName=\"" + gbk("张三") +
                       "\" fileName=\"plan.doc\"/>\r\n"
                       "<FileDownloadMessage roomID=\"7\" userName=\"bob\" fileName=\"plan.doc\"/>\r\n"
                       "</ConferenceManager>\r\n"},
        GoldenCase{"PasswordChangeWithQuotes", changePassword,
                   "<ConferenceManager>\r\n<supperManagerPasswordMessage oldPassword=\"old&apos;pw\" "
                   "newPassword=\"new&quot;pw\"/>\r\n</ConferenceManager>\r\n"},
        GoldenCase{"ContentRequestShortNode", requestContent,
                   "<ConfContent>\r\n<ConfContentNode roomName=\"" + gbk("会议室一") +
                       "\" content=\"\"/>\r\n</ConfContent>\r\n"},
        GoldenCase{"ContentChangeLongNode", changeContent,
                   "<ConfContent>\r\n<ConfContentNode roomName=\"" + gbk("会议室一") + "\" content=\"" +
                       gbk("议程") +
                       " a&lt;b&amp;c\" isPW=\"1\" roomPW=\"pw\" type=\"0\" limitVideo=\"512\" limitFile=\"256\" "
                       "beginTime=\"2026-01-01 08:00:00\" endTime=\"2026-12-31 18:00:00\" attendNum=\"20\" "
                       "roomDeptID=\"2\" roomDeptShow=\"0\"/>\r\n</ConfContent>\r\n"},
        GoldenCase{"NoteRequestWithEmptyContent", requestNote,
                   "<Note>\r\n<NoteNode roomID=\"7\" userName=\"alice\" content=\"\"/>\r\n</Note>\r\n"},
        GoldenCase{"NoteKeepsLineBreaksRaw", saveNote,
                   "<Note>\r\n<NoteNode roomID=\"7\" userName=\"alice\" "
                   "content=\"say &quot;hi&quot;\r\nit&apos;s &lt;ok&gt;\"/>\r\n</Note>\r\n"},
        GoldenCase{"NewVoteWithTwoOptions", newVote,
                   "<Vote>\r\n<VoteMessage id=\"-1\" status=\"-1\" spanTime=\"8\" roomID=\"7\" MSG=\"" +
                       gbk("午饭吃什么") +
                       "\" isMulti=\"0\" isSinged=\"1\">\r\n"
                       "<voteNode id=\"-1\" voteID=\"-1\" name=\"A\" value=\"" +
                       gbk("面条") +
                       "\"/>\r\n"
                       "<voteNode id=\"-1\" voteID=\"-1\" name=\"B\" value=\"" +
                       gbk("米饭") + "\"/>\r\n</VoteMessage>\r\n</Vote>\r\n"},
        GoldenCase{"BallotWithTwoChosenOptions", ballot,
                   "<Vote>\r\n<VoteMessage id=\"12\" status=\"1\" spanTime=\"8\" roomID=\"7\" MSG=\"Q?\" "
                   "isMulti=\"1\" isSinged=\"0\" username=\"alice\">\r\n"
                   "<voteNode id=\"30\" voteID=\"12\" username=\"alice\"/>\r\n"
                   "<voteNode id=\"31\" voteID=\"12\" username=\"alice\"/>\r\n</VoteMessage>\r\n</Vote>\r\n"}),
    [](const ::testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.label); });

TEST(SignUpload, ChairmanAloneGivesNumberOneAndNoComma)
{
    CSignData record;
    record.Clear();
    record.BeginSign();
    record.setRoomID(7);
    record.AddContent(gbk("签到"));
    record.AddUser(gbk("张三"), 1);
    // The signing time is not fixed by the test, so it is read back from the record; everything
    // else is spelled out. The bytes after the name are the suffix AddUser gives a signer added
    // with 1, enclosed in 0x28 and 0x29, the ASCII parentheses.
    const std::string expected = "<SignData>\r\n<SignMessage roomID=\"7\" signTime=\"" + record.signTime() +
                                 "\" number=\"1\" content=\"" + gbk("签到") + "\" userNames=\"" + gbk("张三") +
                                 "\x28\xD6\xF7\xCF\xAF\x29\"/>\r\n</SignData>\r\n";
    EXPECT_EQ(CSignDataMessage::UploadDocument(record), expected);
}

TEST(SignUpload, NamesJoinedInSigningOrder)
{
    CSignData record;
    record.BeginSign();
    record.setRoomID(3);
    record.AddUser("chair", 1);
    record.AddUser("bob", 0);
    record.AddUser("amy", 0);
    const std::string document = CSignDataMessage::UploadDocument(record);
    // Three AddUser calls give number 3. Searching for fragments keeps the signing time out of
    // this check.
    EXPECT_NE(document.find("number=\"3\""), std::string::npos) << document;
    // Only the signer added with 1 gets the suffix. Ending the fragment with the closing quote and
    // tag shows that no comma trails the last name and that userNames is the last attribute.
    EXPECT_NE(document.find("userNames=\"chair\x28\xD6\xF7\xCF\xAF\x29,bob,amy\"/>"), std::string::npos) << document;
}

TEST(Writers, FininshAddAfterSelfClosingWritersChangesNothing)
{
    // The content and note writers step back to the root themselves; the
    // senders' FininshAdd must not drop the document or move past the root.
    CNote note;
    note.AddNoteInfo("1", "a", "x");
    note.FininshAdd();
    note.FininshAdd();
    // Written after two FininshAdd calls in a row, this note must still become a sibling of the
    // first, under the same root.
    note.AddNoteInfo("2", "b", "y");
    EXPECT_EQ(note.GetDoc(), "<Note>\r\n<NoteNode roomID=\"1\" userName=\"a\" content=\"x\"/>\r\n"
                             "<NoteNode roomID=\"2\" userName=\"b\" content=\"y\"/>\r\n</Note>\r\n");
}

} // namespace
