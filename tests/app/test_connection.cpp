// The session's connection against the simulated server in its own process:
// login and its refusals, room choice, keep-alive, losing the connection,
// malformed frames and the orderly close.
#include "zembrica.h"

#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "stubsessionwindow.h"
#include "waitfor.h"

#include "mediahead.h"
#include "customevents.h"
#include "wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
using namespace std::chrono_literals;

// No periodic keep-alive from the server unless a test asks for it.
const QString kBaseConfig = QStringLiteral(
    "keepalive 0\n"
    "user alice secret\n"
    "user 张三 123456\n"
    "room 1 第一会议室\n"
    "room 2 第二会议室\n"
    "room 3 保密会议室 8888\n");

class Connection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The guard's fixed port belongs to the guard's own tests.
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog);
    }

    void TearDown() override
    {
        zembrica->withdrawMainWindow(&window);
        zembrica->withdrawLoginDialog(&loginDialog);
    }

    void startServer(const QString &config = kBaseConfig, const QString &script = QString())
    {
        ASSERT_TRUE(server.start(config, script)) << server.errorText().toStdString();
    }

    void login(const QString &name = QStringLiteral("alice"), const QString &password = QStringLiteral("secret"),
               const QString &role = QStringLiteral("0"))
    {
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), name, password, role);
    }

    void loginAndWaitForRooms()
    {
        login();
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    }

    // The server stops reading this client's connection, as a stalled
    // network would.
    void loginThenStallTheServer()
    {
        startServer();
        zembrica->publishMainWindow(&window);
        loginAndWaitForRooms();
        server.command(QStringLiteral("pause"));
    }

    // The notice lines (chat lines and notices) the window received since the last call.
    QStringList takeNotices() { return window.takeNotices(); }

    EventRecorder loginDialog;
    StubSessionWindow window;
    McuSimProcess server;
};

TEST_F(Connection, LoginIsAnsweredByTheRoomListAndTheAssignedUserId)
{
    startServer();
    loginAndWaitForRooms();

    const std::vector<CRoomData> rooms = zembrica->roomListSnapshot();
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0].roomId, 1);
    EXPECT_EQ(GbkText::readFieldUnicode(rooms[0].roomName, Wire::kNameSize), QStringLiteral("第一会议室"));
    EXPECT_EQ(GbkText::readField(rooms[0].passwordMarker, Wire::kNameSize), QByteArray("0"));
    EXPECT_EQ(GbkText::readField(rooms[2].passwordMarker, Wire::kNameSize), QByteArray("1"));
    EXPECT_EQ(GbkText::readField(rooms[2].password, Wire::kNameSize), QByteArray("8888"));
    EXPECT_EQ(zembrica->roomState().ownUserId, 1001);
    EXPECT_TRUE(zembrica->connected());

    const auto logins = server.frames(Wire::Login);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].totalLength, 9 + 61);
    EXPECT_EQ(GbkText::readField(logins[0].payload.constData(), Wire::kNameSize), QByteArray("alice"));
    EXPECT_EQ(logins[0].payload[60], '0');
}

TEST_F(Connection, FullThirtyByteNameTravelsWithoutTerminator)
{
    // Fifteen Chinese characters: exactly 30 GBK bytes, no room for a NUL.
    const QString name = QStringLiteral("一二三四五六七八九十甲乙丙丁戊");
    const QByteArray gbk = GbkText::fromUnicode(name);
    ASSERT_EQ(gbk.size(), Wire::kNameSize);
    startServer(kBaseConfig + QStringLiteral("user ") + name + QStringLiteral(" pw\n"));

    login(name, QStringLiteral("pw"), QStringLiteral("1"));
    // The server found the account, so it read the name whole.
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    const auto logins = server.frames(Wire::Login);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].payload.left(Wire::kNameSize), gbk);
    EXPECT_EQ(logins[0].payload[60], '1');
    EXPECT_EQ(zembrica->ownNameUnicode(), name);
}

struct Refusal {
    const char *label;
    const char *extraConfig;
    const char *password;
    int expectedEvent;
};

class LoginRefusal : public Connection, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LoginRefusal, PostsItsEventToTheLoginDialog)
{
    startServer(kBaseConfig + QString::fromUtf8(GetParam().extraConfig));
    login(QStringLiteral("alice"), QString::fromUtf8(GetParam().password));
    ASSERT_TRUE(loginDialog.waitForEvent(GetParam().expectedEvent));
    EXPECT_FALSE(loginDialog.has(ZEvent::RoomListComplete));
    // The connection stays: the dialog may try again on it.
    EXPECT_TRUE(zembrica->connected());

    // A corrected login on the same connection is accepted.
    if (GetParam().expectedEvent == ZEvent::WrongPassword) {
        login();
        EXPECT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
        EXPECT_EQ(server.events().size(), 1u) << "one connection only";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connection, LoginRefusal,
    ::testing::Values(Refusal{"WrongPassword", "", "wrong", ZEvent::WrongPassword},
                      Refusal{"NameAlreadyLoggedIn", "online alice 1\n", "secret", ZEvent::NameInUse},
                      Refusal{"TooManyConnections", "limit 0\n", "secret", ZEvent::TooManyConnections}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

TEST_F(Connection, RoomAssignedAtOnceEntersTheRoom)
{
    startServer(kBaseConfig + QStringLiteral("assign 2\n"));
    login();
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomAssigned));
    EXPECT_EQ(zembrica->roomName(), QStringLiteral("第二会议室"));
    EXPECT_EQ(zembrica->roomState().ownUserId, 1001);

    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom));
    const auto entries = server.frames(Wire::EnterRoom);
    EXPECT_EQ(Wire::readRecord<CSelRoomData>(entries[0].payload.constData(), entries[0].payload.size()).roomId, 2);
    EXPECT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));
}

TEST_F(Connection, ChosenRoomSendsItsUserListAndPresenceChanges)
{
    startServer(kBaseConfig + QStringLiteral("online 100bob 1\nonline 200carol 2\n"));
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();
    EXPECT_EQ(zembrica->roomListSnapshot()[0].userCountOrUserId, 1); // bob is in room 1

    zembrica->sendSelRoomID(1);
    ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));
    std::vector<CPlayerData> users = zembrica->userListSnapshot();
    ASSERT_EQ(users.size(), 2u);
    // Sorted by the number the names start with: alice (0) before 100bob.
    EXPECT_EQ(GbkText::readField(users[0].userName, Wire::kNameSize), QByteArray("alice"));
    EXPECT_EQ(GbkText::readField(users[1].userName, Wire::kNameSize), QByteArray("100bob"));

    server.command(QStringLiteral("join 300dave 1"));
    ASSERT_TRUE(waitFor([] { return zembrica->userListSnapshot().size() == 3; }));
    server.command(QStringLiteral("leave 100bob"));
    ASSERT_TRUE(waitFor([] { return zembrica->userListSnapshot().size() == 2; }));
    users = zembrica->userListSnapshot();
    EXPECT_EQ(GbkText::readField(users[1].userName, Wire::kNameSize), QByteArray("300dave"));
    EXPECT_TRUE(window.waitForEvent(ZEvent::UserListChanged, 2));
    EXPECT_TRUE(takeNotices().filter(QStringLiteral("100bob 已经退出")).size() == 1);
}

TEST_F(Connection, ServerKeepAliveIsAnsweredExactlyOnce)
{
    startServer(kBaseConfig, QStringLiteral("on login keepalive\n"));
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();
    ASSERT_TRUE(server.waitForFrames(Wire::KeepAlive));

    // A chat line sent after the answer marks where the echo would have
    // gone on: anything received before it was already recorded.
    char nobody[Wire::kNameSize] = {};
    GbkText::writeField(nobody, Wire::kNameSize, QStringLiteral("全部"));
    zembrica->SendMsgData(nobody, "mark", 4, zembrica->ownName().data(), 0);
    ASSERT_TRUE(server.waitForFrames(Wire::Chat));
    const auto keepAlives = server.frames(Wire::KeepAlive);
    ASSERT_EQ(keepAlives.size(), 1u);
    EXPECT_EQ(keepAlives[0].totalLength, 10);
}

TEST_F(Connection, SecondLoginWhileConnectedSendsOnlyTheLoginRecord)
{
    startServer();
    loginAndWaitForRooms();
    const size_t framesBefore = server.frames().size();

    login();
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete, 2));
    const auto frames = server.frames();
    ASSERT_EQ(frames.size(), framesBefore + 1);
    EXPECT_EQ(frames.back().type, Wire::Login);
    EXPECT_EQ(server.events().size(), 1u) << "still the first connection";
    // The list was emptied when the login started: no duplicates.
    EXPECT_EQ(zembrica->roomListSnapshot().size(), 3u);
}

TEST_F(Connection, TwoQuickLoginsOpenOneConnection)
{
    startServer();
    login();
    login();
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    // Whether the second call found the attempt under way or the connection
    // up, it never starts a second connect thread.
    ASSERT_TRUE(server.waitForEvent(QStringLiteral("connect")));
    EXPECT_EQ(server.events().size(), 1u);
    EXPECT_EQ(zembrica->roomListSnapshot().size(), 3u);
}

TEST_F(Connection, ServerDroppingTheConnectionIsReportedOnce)
{
    startServer(kBaseConfig, QStringLiteral("on type 18 drop\n"));
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();

    zembrica->sendSelRoomID(1);
    ASSERT_TRUE(window.waitForEvent(ZEvent::ConnectionLost));
    EXPECT_FALSE(zembrica->connected());
    // The chain ends after its grace period, then a new login may connect.
    ASSERT_TRUE(waitFor([] { return !zembrica->running(); }, 5s));
    EXPECT_EQ(window.count(ZEvent::ConnectionLost), 1);
    EXPECT_EQ(UDTSendData("x", 1), 0) << "nothing is sent without a connection";

    login();
    EXPECT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete, 2));
    EXPECT_TRUE(server.waitForEvent(QStringLiteral("connect"), 2));
}

TEST_F(Connection, ServerKilledIsNoticedAfterAFewMissedKeepAlives)
{
    // A server killed outright sends no close: only its keep-alives, which
    // stop, tell that it is gone (UDT's own time-out takes about 50 s).
    startServer(kBaseConfig + QStringLiteral("keepalive 1000\n"));
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();
    // The client has answered, so has seen, the keep-alives that show the pace.
    ASSERT_TRUE(server.waitForFrames(Wire::KeepAlive, ServerSilenceWatch::kKeepAlivesToLearn));

    QElapsedTimer sinceKill;
    sinceKill.start();
    server.stop();
    ASSERT_TRUE(window.waitForEvent(ZEvent::ConnectionLost, 1, 15000));
    EXPECT_LT(sinceKill.elapsed(), 10000);
    EXPECT_FALSE(zembrica->connected());
    EXPECT_EQ(window.count(ZEvent::ConnectionLost), 1);
    // The connection ends as after any loss: a new login may start.
    EXPECT_TRUE(waitFor([] { return !zembrica->running(); }, 5s));
}

// The meeting window's keep-alive: one 72 a second.
class WindowKeepAlive
{
public:
    WindowKeepAlive()
    {
        QObject::connect(&timer_, &QTimer::timeout, [] { zembrica->SendKeepAlive(); });
        timer_.start(1000);
    }

private:
    QTimer timer_;
};

TEST_F(Connection, ServerKilledRightAfterLoginIsNoticedBeforeItsPaceIsKnown)
{
    // Its first keep-alive is due 2 s after the connection: the client
    // knows nothing of its pace yet, only that what it sends goes
    // unacknowledged (UDT's own time-out took 47 s).
    startServer(kBaseConfig + QStringLiteral("keepalive 2000\n"));
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();
    WindowKeepAlive keepAlive;
    QElapsedTimer sinceKill;
    sinceKill.start();
    server.stop();
    ASSERT_TRUE(window.waitForEvent(ZEvent::ConnectionLost, 1, 30000));
    EXPECT_LT(sinceKill.elapsed(), 10000);
    EXPECT_FALSE(zembrica->connected());
}

TEST_F(Connection, QuietServerThatAcknowledgesIsKept)
{
    // No keep-alive ever comes; what the client sends is acknowledged. Twice
    // the bound for an acknowledgement owed (the minute is the watch's own test).
    startServer();
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();
    WindowKeepAlive keepAlive;
    const auto bound = std::chrono::milliseconds(ServerSilenceWatch::kShortestSilence);
    EXPECT_FALSE(window.waitForEvent(ZEvent::ConnectionLost, 1, static_cast<int>(2 * bound.count() + 2000)));
    EXPECT_TRUE(zembrica->connected());
    EXPECT_GE(server.frames(Wire::KeepAlive).size(), 5u);
}

TEST_F(Connection, CloseSocketEndsTheThreadsWithoutReportingALoss)
{
    startServer();
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();

    EXPECT_EQ(zembrica->CloseSocket(), 1);
    // The receive thread ends its chain at once at shutdown (no grace period).
    ASSERT_TRUE(waitFor([] { return !zembrica->running(); }, 1500ms));
    ASSERT_TRUE(server.waitForEvent(QStringLiteral("disconnect")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.has(ZEvent::ConnectionLost));
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

int closedUdpPort()
{
    QUdpSocket probe; // UDT runs over UDP: a port nobody listens on
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

TEST_F(Connection, TenFailedLoginsAndAGoodOneLeaveNoUdtThreadOnceTheSessionEnds)
{
    startServer();
    const int threadsBefore = threadCount();

    // A server that never answers: UDT gives up after its connect time.
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::number(closedUdpPort()), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("0"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::ConnectTimedOut, 1, 15000));
    // Refused logins, each on a connection of its own that is given up.
    for (int refused = 1; refused <= 9; ++refused) {
        login(QStringLiteral("alice"), QStringLiteral("wrong"));
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::WrongPassword, refused));
        zembrica->CloseSocket();
        ASSERT_TRUE(waitFor([] { return !zembrica->running(); }));
    }
    loginAndWaitForRooms();
    EXPECT_EQ(server.events().size(), 9u * 2 + 1) << "nine connections closed, one open";

    zembrica->shutdown();
    EXPECT_FALSE(zembrica->running());
    EXPECT_EQ(threadCount(), threadsBefore) << "UDT's threads end with its one clean-up";
}

// What the window's timers send every 20 ms from the GUI thread: a large
// picture, a microphone frame and a keep-alive; how long the sends and the
// gaps between the ticks took.
class TickingSender
{
public:
    TickingSender()
        : packet_(400000, 0x5A)
        , name_(zembrica->ownName())
    {
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longestTickGapMs = std::max(longestTickGapMs, sinceTick_.restart());
            tick();
        });
    }

    // Ticks until the stalled connection has dropped that many pictures:
    // UDT's buffers are full by then.
    bool runUntilDropped(std::int64_t drops)
    {
        sinceTick_.start();
        ticker_.start(20);
        const bool dropped = waitFor([drops] { return zembrica->statistics().sentVideoDropped >= drops; }, 60s);
        ticker_.stop();
        return dropped;
    }

    void tick()
    {
        QElapsedTimer sending;
        sending.start();
        ++pictures;
        const std::vector<char> picture = MediaHead::buildVideoMessage(
            Wire::Video, MediaHead::kCameraKind, 1, pictures % 10 == 1, pictures, name_.data(), 352, packet_.data(),
            static_cast<int>(packet_.size()));
        UDTSendData(picture.data(), static_cast<int>(picture.size()));
        ++audioFrames;
        char sound[MediaHead::kAudioHeadSize + sizeof(int)] = {};
        std::memcpy(sound + MediaHead::kAudioHeadSize, &audioFrames, sizeof(int));
        zembrica->SendDataType(sound, sizeof(sound), Wire::Audio);
        zembrica->SendKeepAlive();
        ++keepAlives;
        longestSendMs = std::max(longestSendMs, sending.elapsed());
    }

    std::int32_t pictures = 0;
    int audioFrames = 0;
    int keepAlives = 0;
    qint64 longestSendMs = 0;
    qint64 longestTickGapMs = 0;

private:
    const std::vector<std::uint8_t> packet_;
    const Wire::NameField name_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
};

// The server stops reading, as a stalled network does, while the window's
// timers go on sending.
TEST_F(Connection, StalledServerNeverHoldsASenderAndPicturesGiveWayFirst)
{
    loginThenStallTheServer();
    TickingSender sender;
    ASSERT_TRUE(sender.runUntilDropped(20));
    EXPECT_LT(sender.longestSendMs, 200) << "a send never waits for the network";
    EXPECT_LT(sender.longestTickGapMs, 500) << "the event loop kept turning";
    EXPECT_TRUE(zembrica->connected());
    EXPECT_EQ(zembrica->statistics().lostInProcessing.load(), 0) << "own pictures are no received video";
    EXPECT_EQ(zembrica->statistics().statusLostFrames.load(), zembrica->statistics().sentVideoDropped.load());
    EXPECT_TRUE(zembrica->takeKeyFrameRequest(Wire::Video)) << "the camera's encoder is asked for a key frame";

    // The server reads again: everything said while it stalled arrives, the
    // microphone's newest frames with it, and the sending goes on.
    server.command(QStringLiteral("resume"));
    sender.tick();
    ASSERT_TRUE(server.waitForFrames(Wire::KeepAlive, sender.keepAlives, 60s));
    const auto sounds = server.frames(Wire::Audio);
    ASSERT_FALSE(sounds.empty());
    int lastSound = 0;
    std::memcpy(&lastSound, sounds.back().payload.constData() + MediaHead::kAudioHeadSize, sizeof(int));
    EXPECT_EQ(lastSound, sender.audioFrames);
    // A receiver can decode what arrived: after every gap comes a key frame.
    const auto received = server.frames(Wire::Video);
    EXPECT_LT(static_cast<int>(received.size()), sender.pictures);
    std::int32_t previous = 0;
    for (const McuSimProcess::Frame &frame : received) {
        MediaHead::VideoPayload video;
        ASSERT_TRUE(MediaHead::readVideoPayload(frame.payload.constData(), frame.payload.size(), &video));
        if (previous != 0 && video.head.sequence != previous + 1) {
            EXPECT_EQ(video.head.key, 1) << "picture " << video.head.sequence << " after " << previous;
        }
        previous = video.head.sequence;
    }
}

TEST_F(Connection, ClosingWhileTheServerStallsEndsWithinTheFlushTime)
{
    loginThenStallTheServer();
    TickingSender sender;
    ASSERT_TRUE(sender.runUntilDropped(5));

    // The sender thread is held by the network: it lets go of what it could
    // not write, closes the socket, and the reader ends with it.
    QElapsedTimer closing;
    closing.start();
    zembrica->CloseSocket();
    EXPECT_LT(closing.elapsed(), 200);
    ASSERT_TRUE(waitFor([] { return !zembrica->running(); }, 10s));
    EXPECT_LT(closing.elapsed(), std::chrono::milliseconds(::Connection::kFlushTime).count() + 3000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.has(ZEvent::ConnectionLost));
}

TEST_F(Connection, ConnectingToAClosedPortTellsTheLoginDialog)
{
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::number(closedUdpPort()), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("0"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::ConnectTimedOut, 1, 15000));
    EXPECT_FALSE(zembrica->connected());
    EXPECT_FALSE(zembrica->running());
}

// ---------------------------------------------------------------------------
// Malformed frames from the server

struct Malformed {
    const char *label;
    const char *command;
    bool survives; // else the connection is given up and reported
};

class MalformedFrame : public Connection, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedFrame, NeverReadsBodyBytesAsAHead)
{
    startServer();
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();

    server.command(QString::fromLatin1(GetParam().command));
    server.command(QStringLiteral("chat 李四 after"));
    if (GetParam().survives) {
        ASSERT_TRUE(window.waitForEvent(ZEvent::NoticeWaiting));
        const QStringList notices = takeNotices();
        ASSERT_EQ(notices.size(), 1) << notices.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(notices[0].endsWith(QStringLiteral("李四\nafter")));
        EXPECT_TRUE(zembrica->connected());
        EXPECT_FALSE(window.has(ZEvent::ConnectionLost));
    } else {
        ASSERT_TRUE(window.waitForEvent(ZEvent::ConnectionLost));
        EXPECT_FALSE(zembrica->connected());
        EXPECT_TRUE(takeNotices().isEmpty()) << "nothing after the broken head was read";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connection, MalformedFrame,
    ::testing::Values(Malformed{"TotalAboveLimitIsSkippedWhole", "oversize 500001", true},
                      Malformed{"EmptyPayload", "send 17", true},
                      Malformed{"ShortRoomMode", "truncated 42 3", true},
                      Malformed{"UnknownType", "send 99 0102030405", true},
                      Malformed{"BadMarker", "bad-marker", false},
                      Malformed{"TotalBelowHead", "undersize 5", false},
                      Malformed{"BodyCutShort", "cut 200 20\ndrop", false}),
    [](const ::testing::TestParamInfo<Malformed> &info) { return std::string(info.param.label); });

TEST_F(Connection, ChatTextLongerThanItsFrameIsCutToTheBytesReceived)
{
    startServer();
    zembrica->publishMainWindow(&window);
    loginAndWaitForRooms();

    CChatHead head{};
    GbkText::writeField(head.receiver, Wire::kNameSize, QStringLiteral("全部"));
    GbkText::writeField(head.sender, Wire::kNameSize, QStringLiteral("李四"));
    head.textLength = 900; // only five bytes follow
    server.sendFrame(Wire::Chat, QByteArray(reinterpret_cast<const char *>(&head), sizeof(head)) + "hello");
    ASSERT_TRUE(window.waitForEvent(ZEvent::NoticeWaiting));
    const QStringList notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("李四\nhello")));
    EXPECT_TRUE(zembrica->connected());
}
} // namespace
