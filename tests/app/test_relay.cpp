// What the simulated server makes of the client's room messages: the client's
// senders and the server agree on every byte, the chairman's selections reach
// the others in the incoming numbering, and senders are who logged in.
// "bob" is a participant without a connection; the server records what it
// would receive.
#include "zembrica.h"

#include "eventrecorder.h"
#include "freeport.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "waitfor.h"
#include "customevents.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The senders take a name as a plain char pointer to a whole field of kNameSize bytes, so a test
// needs a buffer of that size that lives through the call. The field is zeroed before the name is
// written into it.
struct Name {
    char field[Wire::kNameSize] = {};
    explicit Name(const QString &text) { GbkText::writeField(field, Wire::kNameSize, text); }
};

class InRoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog);
    }
    // The recorder dies with the fixture while the session is used on by later tests, so its
    // address is taken back here.
    void TearDown() override { zembrica->withdrawLoginDialog(&loginDialog); }

    // Logs alice in and returns once she is in room 1, so that what a test sends next is sent from
    // inside the room. Role "1" makes her a chairman and "0" an audience member; extraConfig is
    // appended to the server's configuration and needs its own line ends.
    void enterRoom(const QString &role, const QString &extraConfig = QString())
    {
        ASSERT_TRUE(server.start(QStringLiteral("keepalive 0\nuser alice secret\nroom 1 大厅\nonline bob 1\n")
                                 + extraConfig))
            << server.errorText().toStdString();
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), role);
        // The order matters: the room is chosen from a list that has arrived completely, and the
        // complete user list is the sign that the entry is done.
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
        zembrica->sendSelRoomID(1);
        ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));
    }

    // Returns at the first frame of the type, not when all have come; a test that expects several
    // has to wait for their number itself. If the wait runs out the list is empty, and the
    // caller's assertion on it fails.
    std::vector<McuSimProcess::Frame> waitForDelivered(int type)
    {
        waitFor([&] { return !server.delivered(type).empty(); });
        return server.delivered(type);
    }

    EventRecorder loginDialog;
    McuSimProcess server;
    Name bob{QStringLiteral("bob")};
};

// Only video and audio change their number on the way: a client sends video as 0 and the others
// receive it as 1, and audio goes the other way round. The remaining kinds keep theirs.
struct Selection {
    const char *label;
    int type;         // 29 select, 40 close
    int outgoingKind; // video 0, audio 1, document 3, screen 4, announcement 5
    int incomingKind; // audio 0, video window 1, document 3, screen 4, announcement 5
};

class ChairmanSelection : public InRoom, public ::testing::WithParamInterface<Selection> {};

TEST_P(ChairmanSelection, ReachesTheOthersInTheIncomingNumbering)
{
    enterRoom(QStringLiteral("1"));
    const Selection &s = GetParam();
    // Select and close have a sender each but take the same arguments. Both are called with on as
    // 1, which is why the record is expected to carry 1 for a close as well.
    if (s.type == Wire::ChairmanSelect)
        zembrica->SendChairmanSelUserData(bob.field, s.outgoingKind, 1, 7);
    else
        zembrica->SendChairmanCloseSelUserData(bob.field, s.outgoingKind, 1, 7);

    const auto frames = waitForDelivered(s.type);
    // One frame exactly, because bob is the only other participant in the room.
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].totalLength, 9 + 36);
    const auto record = Wire::readRecord<CChairmanSelection>(frames[0].payload.constData(), frames[0].payload.size());
    EXPECT_EQ(record.kind, s.incomingKind);
    EXPECT_EQ(GbkText::readField(record.userName, Wire::kNameSize), QByteArray("bob"));
    EXPECT_EQ(record.on, 1);
    EXPECT_EQ(record.window, 7);
}

INSTANTIATE_TEST_SUITE_P(
    InRoom, ChairmanSelection,
    ::testing::Values(Selection{"SelectVideo", Wire::ChairmanSelect, 0, 1},
                      Selection{"SelectAudio", Wire::ChairmanSelect, 1, 0},
                      Selection{"SelectDocument", Wire::ChairmanSelect, 3, 3},
                      Selection{"SelectScreen", Wire::ChairmanSelect, 4, 4},
                      Selection{"Announcement", Wire::ChairmanSelect, 5, 5},
                      Selection{"CloseVideo", Wire::ChairmanClose, 0, 1},
                      Selection{"CloseAudio", Wire::ChairmanClose, 1, 0}),
    [](const ::testing::TestParamInfo<Selection> &info) { return std::string(info.param.label); });

TEST_F(InRoom, SelectionForANewcomerReachesOnlyTheNewcomer)
{
    enterRoom(QStringLiteral("1"));
    const Name alice(QStringLiteral("alice"));
    // The first name is the one being selected, the second the one who is told: the record that
    // arrives carries alice. Audio goes out as 1 and arrives as 0, as with an ordinary selection,
    // and the missing window passes through unchanged.
    zembrica->SendChairmanSelLoginUserData(alice.field, bob.field, 1 /* audio */, 1, Wire::kNoWindow);

    const auto frames = waitForDelivered(Wire::ChairmanSelectNewcomer);
    ASSERT_EQ(frames.size(), 1u);
    const auto record = Wire::readRecord<CChairmanSelection>(frames[0].payload.constData(), frames[0].payload.size());
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(GbkText::readField(record.userName, Wire::kNameSize), QByteArray("alice"));
    EXPECT_EQ(record.window, Wire::kNoWindow);
}

TEST_F(InRoom, SelectionsOfAnAudienceMemberAreNotRelayed)
{
    enterRoom(QStringLiteral("0"));
    zembrica->SendChairmanSelUserData(bob.field, 0, 1, 3);
    // The chat line after it marks how far the server has read.
    const Name everybody(QStringLiteral("全部"));
    zembrica->SendMsgData(everybody.field, "x", 1, zembrica->ownName().data(), 1);
    ASSERT_FALSE(waitForDelivered(Wire::Chat).empty());
    // Read without a wait: the chat line left after the selection on the same connection, so a
    // relayed selection would be on record by now.
    EXPECT_TRUE(server.delivered(Wire::ChairmanSelect).empty());
}

// Both messages go out under a forged sender, and the server is expected to put the name of the
// login in its place. The forged name has to differ from "alice", or the test would show nothing.
TEST_F(InRoom, RelayedLinesCarryTheLoggedInSender)
{
    enterRoom(QStringLiteral("0"));
    const Name everybody(QStringLiteral("全部"));
    const Name forged(QStringLiteral("mallory"));
    const QByteArray text = GbkText::fromUnicode(QStringLiteral("你好"));
    zembrica->SendMsgData(everybody.field, text.constData(), text.size(), forged.field, 1);
    zembrica->SendHasVideo(1, 0, forged.field, bob.field);

    const auto chats = waitForDelivered(Wire::Chat);
    ASSERT_EQ(chats.size(), 1u);
    const auto chat = Wire::readRecord<CChatHead>(chats[0].payload.constData(), chats[0].payload.size());
    EXPECT_EQ(GbkText::readField(chat.sender, Wire::kNameSize), QByteArray("alice"));
    // The length counts bytes of GBK, not characters: the two characters of the text take two
    // bytes each. The text follows the head directly, hence the cut at sizeof(CChatHead) below.
    EXPECT_EQ(chat.textLength, 4);
    EXPECT_EQ(GbkText::toUnicode(chats[0].payload.mid(sizeof(CChatHead))), QStringLiteral("你好"));

    const auto announcements = waitForDelivered(Wire::StreamAnnouncement);
    ASSERT_EQ(announcements.size(), 1u);
    const auto message = Wire::readRecord<CControlMessage>(announcements[0].payload.constData(),
                                                          announcements[0].payload.size());
    EXPECT_EQ(GbkText::readField(message.secondName, Wire::kNameSize), QByteArray("alice"));
    // An announcement keeps its kind, unlike a selection: 1 was sent and 1 arrives. byte3 carries
    // the second argument of SendHasVideo, whether there is a stream.
    EXPECT_EQ(message.byte1, 1);
    EXPECT_EQ(message.byte3, 0);
}

TEST_F(InRoom, SpeakRequestReachesTheChairmenAndTheAnswerItsAddressee)
{
    // carol is a second participant without a connection, and the only chairman in the room, so
    // she alone should get the request.
    enterRoom(QStringLiteral("0"), QStringLiteral("online carol 1 chairman\n"));
    // An answer from an audience member is not relayed (sent first: once the
    // request is through, the server has handled it).
    CShortRequest answer{};
    // In an answer userName is the addressee; in the request below it is the one who asks, which
    // the server overwrites with the login's name.
    answer.answer = 1;
    std::memcpy(answer.userName, bob.field, Wire::kNameSize);
    zembrica->SendDataType(reinterpret_cast<const char *>(&answer), sizeof(answer), Wire::SpeakAnswer);
    CShortRequest request{};
    request.roomIdLow = 1;
    GbkText::writeField(request.userName, Wire::kNameSize, QStringLiteral("mallory"));
    zembrica->SendDataType(reinterpret_cast<const char *>(&request), sizeof(request), Wire::SpeakRequest);

    const auto requests = waitForDelivered(Wire::SpeakRequest);
    ASSERT_EQ(requests.size(), 1u) << "carol only, not bob";
    // The request was sent with sizeof(request), so a field added to the record, or padding
    // between its fields, shows in this length.
    ASSERT_EQ(requests[0].totalLength, 9 + 40);
    const auto relayed = Wire::readRecord<CShortRequest>(requests[0].payload.constData(), requests[0].payload.size());
    EXPECT_EQ(GbkText::readField(relayed.userName, Wire::kNameSize), QByteArray("alice"));
    EXPECT_TRUE(server.delivered(Wire::SpeakAnswer).empty());
}

TEST_F(InRoom, ChairmansSpeakAnswerReachesTheRequester)
{
    enterRoom(QStringLiteral("1"));
    CShortRequest answer{};
    answer.answer = 1;
    std::memcpy(answer.userName, bob.field, Wire::kNameSize);
    zembrica->SendDataType(reinterpret_cast<const char *>(&answer), sizeof(answer), Wire::SpeakAnswer);
    const auto answers = waitForDelivered(Wire::SpeakAnswer);
    ASSERT_EQ(answers.size(), 1u);
    // Read as a raw byte rather than through the record, which pins the place of the answer on the
    // wire: a shifted field would go unnoticed if it were written and read through the same
    // struct.
    EXPECT_EQ(answers[0].payload[3], 1);
}
TEST_F(InRoom, ANewcomerIsToldTheAnnouncementsMadeBeforeItCame)
{
    enterRoom(QStringLiteral("0"));
    const char everybody[Wire::kNameSize] = {};
    zembrica->SendHasVideo(0, 0, zembrica->ownName().data(), everybody);
    zembrica->SendHasVideo(0, 1, zembrica->ownName().data(), everybody); // the camera came after all
    zembrica->SendHasVideo(3, 0, zembrica->ownName().data(), everybody);
    // All three must have been handled before carol joins; otherwise she would get some of them
    // live and the count of five below would not hold.
    ASSERT_TRUE(waitFor([&] { return server.delivered(Wire::StreamAnnouncement).size() == 3; }));

    server.command(QStringLiteral("join carol 1"));
    // bob's three, then carol's: the last word of each kind, from alice.
    ASSERT_TRUE(waitFor([&] { return server.delivered(Wire::StreamAnnouncement).size() == 5; }));
    std::map<int, int> told; // kind -> has
    for (const McuSimProcess::Frame &frame : server.delivered(Wire::StreamAnnouncement)) {
        const auto message = Wire::readRecord<CControlMessage>(frame.payload.constData(), frame.payload.size());
        EXPECT_EQ(GbkText::readField(message.secondName, Wire::kNameSize), QByteArray("alice"));
        // The first frame on record went to bob, since carol joined only afterwards, so every
        // other connection here is hers. For kind 0 she must get the later word, 1, and not the 0
        // it replaced.
        if (frame.connection != server.delivered(Wire::StreamAnnouncement).front().connection)
            told[message.byte1] = message.byte3;
    }
    EXPECT_EQ(told, (std::map<int, int>{{0, 1}, {3, 0}}));
}

TEST_F(InRoom, TheOwnStreamIsAllowedOnlyWhileSomebodyTakesIt)
{
    enterRoom(QStringLiteral("1"));
    // Off to begin with, so that the change seen next comes from the selection.
    EXPECT_EQ(zembrica->mediaChannels().videoLink().sendAudio.load(), 0);
    // The chairman lets everybody hear himself: the server asks for his audio (22)...
    zembrica->SendChairmanSelUserData(zembrica->ownName().data(), 1, 1, Wire::kNoWindow);
    // The flag turns only when the server's message has come back and been handled, so it is
    // polled rather than read once.
    ASSERT_TRUE(waitFor([] { return zembrica->mediaChannels().videoLink().sendAudio.load() == 1; }));
    // ...and stops it (23) once nobody takes it.
    zembrica->SendChairmanSelUserData(zembrica->ownName().data(), 1, 0, Wire::kNoWindow);
    ASSERT_TRUE(waitFor([] { return zembrica->mediaChannels().videoLink().sendAudio.load() == 0; }));
}

TEST_F(InRoom, TheChairmansSelectionOfAMemberIsToldAgainWhenHeComesBack)
{
    // Tells the tests's selections from other frames of the same type by their kind; without the
    // filter the counts below would include the announcements.
    enterRoom(QStringLiteral("1"));
    // The video windows (incoming kind 1) named, as the server sent them;
    // the chairman's announcements of himself (kind 5) pass too.
    const auto windows = [this](int type) {
        std::vector<McuSimProcess::Frame> found;
        for (const McuSimProcess::Frame &frame : server.delivered(type)) {
            if (Wire::readRecord<CChairmanSelection>(frame.payload.constData(), frame.payload.size()).kind == 1)
                found.push_back(frame);
        }
        return found;
    };
    zembrica->SendChairmanSelUserData(bob.field, 0, 1, 4);
    // The selection must have reached bob before he leaves: it is what the server has to remember,
    // and the frame gives the connection he had.
    ASSERT_TRUE(waitFor([&] { return windows(Wire::ChairmanSelect).size() == 1; }));
    const int bobBefore = windows(Wire::ChairmanSelect).front().connection;
    server.command(QStringLiteral("leave bob"));
    server.command(QStringLiteral("join carol 1"));
    server.command(QStringLiteral("join bob 1"));
    // carol entered while bob was away: she was told nothing of him; bob
    // back, she is told his window again, and he is not told his own.
    ASSERT_TRUE(waitFor([&] { return windows(Wire::ChairmanSelect).size() == 2; }));
    const McuSimProcess::Frame again = windows(Wire::ChairmanSelect).back();
    EXPECT_NE(again.connection, bobBefore);
    const auto record = Wire::readRecord<CChairmanSelection>(again.payload.constData(), again.payload.size());
    EXPECT_EQ(GbkText::readField(record.userName, Wire::kNameSize), QByteArray("bob"));
    EXPECT_EQ(record.window, 4);
    // carol was a newcomer too, but bob was away when she came, so her entry must have left no
    // frame of this type. That makes the single one after dave's entry his.
    EXPECT_TRUE(windows(Wire::ChairmanSelectNewcomer).empty());
    // A newcomer while bob is there is told it with 30.
    server.command(QStringLiteral("join dave 1"));
    ASSERT_TRUE(waitFor([&] { return windows(Wire::ChairmanSelectNewcomer).size() == 1; }));
}
} // namespace

namespace {
// No session takes part: the return value of start is all that is checked. The first configuration
// has a word where the room's number belongs; the second start passes its mistake in the other
// argument, a rule that ends in an action the server does not know.
TEST(McuSimConfiguration, AMistakeKeepsTheServerFromStarting)
{
    McuSimProcess server;
    EXPECT_FALSE(server.start(QStringLiteral("user alice secret\nroom one 大厅\n")));
    EXPECT_FALSE(server.start(QStringLiteral("user alice secret\n"), QStringLiteral("on type 18 explode\n")));
}
} // namespace
