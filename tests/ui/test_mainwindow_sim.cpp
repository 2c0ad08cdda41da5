// The meeting window on a room of the simulated server: the title, the user
// list, the keep-alive on the wire, notices from the room and the speak
// request; the chairman's split-screen sync and tile swap reaching the
// others, a chat line as sent, and a message sound that leaves the
// connection answering.
#include "apppaths.h"
#include "config.h"
#include "customevents.h"
#include "eventrecorder.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "messagesound.h"
#include "modalwatcher.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QListWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

int freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class MeetingOnSimulatedServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog_);
        // The server's own keep-alives are off: every 72 it records is ours.
        ASSERT_TRUE(server_.start(QStringLiteral("user alice secret\nuser 100bob secret\n"
                                                 "room 1 大厅\nkeepalive 0\nonline 100bob 1\n")))
            << server_.errorText().toStdString();
    }

    void TearDown() override
    {
        window_.reset();
        zembrica->withdrawLoginDialog(&loginDialog_);
        // Boxes without a parent ("签到结束 ") would outlive the test.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(widget))
                delete widget;
        }
    }

    // What the room choice does: enter the room, then build and publish the window.
    MainWindow *enterRoom()
    {
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), QStringLiteral("0"));
        if (!loginDialog_.waitForEvent(ZEvent::RoomListComplete))
            return nullptr;
        zembrica->setRoomName(QStringLiteral("大厅"));
        zembrica->sendSelRoomID(1);
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        return window_.get();
    }

    // As above, the window shown; as the chairman ("1") or not, the user
    // list complete.
    MainWindow *enterRoom(bool chairman)
    {
        zembrica->roomState().chairman = chairman ? 1 : 0;
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), chairman ? QStringLiteral("1") : QStringLiteral("0"));
        if (!loginDialog_.waitForEvent(ZEvent::RoomListComplete))
            return nullptr;
        zembrica->setRoomName(QStringLiteral("大厅"));
        zembrica->sendSelRoomID(1);
        if (!server_.waitForFrames(Wire::EnterRoom) || !waitFor([] { return zembrica->roomState().userListComplete == 1; }))
            return nullptr;
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        window_->FinishSplash();
        return window_.get();
    }

    QTemporaryDir folder_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

TEST_F(MeetingOnSimulatedServer, WindowOpensOnTheRoomWithItsUsersAndKeepsTheConnectionAlive)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    const long long enteredMs = server_.frames(Wire::EnterRoom).front().ms;

    // The start-up thread posts the user list once it is complete.
    EXPECT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 2; }, 5s));

    ASSERT_TRUE(waitFor([window] { return window->isSplashFinished(); }, 6s));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zembrica多媒体视频会议系统V2.10(大厅)"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text(), QStringLiteral("已连接"));

    // Ten bytes on the wire, one a second, the first a second after the splash.
    ASSERT_TRUE(server_.waitForFrames(Wire::KeepAlive, 3, 8s));
    const auto pings = server_.frames(Wire::KeepAlive);
    EXPECT_EQ(pings[0].totalLength, 10);
    EXPECT_EQ(pings[0].payload, QByteArray(1, '\0'));
    EXPECT_GE(pings[0].ms - enteredMs, 3500) << "a keep-alive went out during the splash";
    for (std::size_t i = 1; i < pings.size(); ++i) {
        EXPECT_GE(pings[i].ms - pings[i - 1].ms, 800);
        EXPECT_LE(pings[i].ms - pings[i - 1].ms, 1300);
    }
}

TEST_F(MeetingOnSimulatedServer, RemoteChatIsShownAsPlainText)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    server_.command(QStringLiteral("chat 100bob <b>大家好</b><img src=x>"));
    EXPECT_TRUE(waitFor(
        [window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("<b>大家好</b><img src=x>")); },
        5s));
}

TEST_F(MeetingOnSimulatedServer, SpeakRequestInFreeModeIsGrantedWithoutAQuestion)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    zembrica->roomState().roomMode = 0;
    zembrica->postToMainWindow(ZEvent::SpeakRequest, ZEvent::Person{QByteArray("100bob")});
    ASSERT_TRUE(server_.waitForFrames(Wire::SpeakAnswer, 1, 5s));
    const auto answer = server_.frames(Wire::SpeakAnswer).front();
    ASSERT_EQ(answer.totalLength, 49);
    const CShortRequest record = Wire::readRecord<CShortRequest>(answer.payload.constData(), answer.payload.size());
    EXPECT_EQ(record.answer, 1);
    EXPECT_EQ(GbkText::readField(record.userName, Wire::kNameSize), QByteArray("100bob"));
}

TEST_F(MeetingOnSimulatedServer, RoomMessagesChangeTheWindow)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    ASSERT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 2; }, 5s));

    // The chairman's interface state: the sixteen-tile wall.
    CInterfaceState state{};
    state.roomId = 1;
    state.tileCount = 16;
    state.page = 0;
    server_.sendFrame(Wire::InterfaceState, QByteArray(reinterpret_cast<const char *>(&state), sizeof(state)));
    EXPECT_TRUE(waitFor([window] { return zembrica->meeting().curVideoNum == 16; }, 5s));
    EXPECT_EQ(window->tabWidget()->tabText(0), QStringLiteral(" 视频十六分屏"));

    // The room passes to chairman control.
    CRoomModeData mode{};
    mode.chairmanControl = 1;
    mode.recordingPermission = 1;
    server_.sendFrame(Wire::RoomMode, QByteArray(reinterpret_cast<const char *>(&mode), sizeof(mode)));
    EXPECT_TRUE(waitFor([window] { return window->chairmanModeAction()->isChecked(); }, 5s));
    EXPECT_FALSE(window->freeModeAction()->isChecked());
    EXPECT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::RoomMode)->text() == QStringLiteral("主席控制模式"); }, 5s));

    // Somebody enters: the list grows and the notice says so.
    server_.command(QStringLiteral("join 300dave 1"));
    EXPECT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 3; }, 5s));
    EXPECT_TRUE(waitFor(
        [window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("300dave 已经登陆")); }, 5s));
}

TEST_F(MeetingOnSimulatedServer, SpeakRequestInChairmanControlAsksAndSendsTheRefusal)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    zembrica->roomState().roomMode = 1;
    ModalWatcher watcher(QStringLiteral("否"));
    zembrica->postToMainWindow(ZEvent::SpeakRequest, ZEvent::Person{QByteArray("<b>100bob</b>")});
    ASSERT_TRUE(server_.waitForFrames(Wire::SpeakAnswer, 1, 5s));
    ASSERT_EQ(watcher.titles(), QStringList{QStringLiteral("发言申请")});
    // The requester's name is shown as it is, never as markup.
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否同意 <b>100bob</b> 的发言申请")});
    const auto answer = server_.frames(Wire::SpeakAnswer).front();
    const CShortRequest record = Wire::readRecord<CShortRequest>(answer.payload.constData(), answer.payload.size());
    EXPECT_EQ(record.answer, 0);
}

TEST_F(MeetingOnSimulatedServer, TwoSpeakRequestsInARowAreBothAskedAndAnswered)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    zembrica->roomState().chairman = 1;
    zembrica->roomState().roomMode = 1;
    // Both requests arrive before the chairman answers the first.
    for (const char *requester : {"100bob", "200carol"}) {
        CShortRequest request{};
        GbkText::writeField(request.userName, Wire::kNameSize, QString::fromLatin1(requester));
        server_.sendFrame(Wire::SpeakRequest, QByteArray(reinterpret_cast<const char *>(&request), sizeof(request)));
    }
    ASSERT_TRUE(waitFor(
        [] {
            int boxes = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                boxes += widget->isVisible() && widget->windowTitle() == QStringLiteral("发言申请");
            return boxes == 2;
        },
        5s))
        << "each request has a question of its own";
    ModalWatcher watcher(QStringLiteral("是"));
    ASSERT_TRUE(server_.waitForFrames(Wire::SpeakAnswer, 2, 5s));
    QList<QByteArray> answered;
    for (const auto &frame : server_.frames(Wire::SpeakAnswer)) {
        const CShortRequest record = Wire::readRecord<CShortRequest>(frame.payload.constData(), frame.payload.size());
        EXPECT_EQ(record.answer, 1);
        answered << GbkText::readField(record.userName, Wire::kNameSize);
    }
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (QList<QByteArray>{"100bob", "200carol"}));
}

TEST_F(MeetingOnSimulatedServer, TestVideoModeSendsItsFramesEveryThirtyMilliseconds)
{
    {
        Config config;
        config.Set(QStringLiteral("isTestVideo"), 1);
    }
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(zembrica->meeting().isVideoOpen);
    ASSERT_TRUE(server_.waitForFrames(Wire::Video, 41, 10s));
    const auto frames = server_.frames(Wire::Video);
    EXPECT_EQ(frames.front().totalLength, 2049);
    const QByteArray &payload = frames.front().payload;
    ASSERT_EQ(payload.size(), 2040);
    EXPECT_EQ(payload[0], 3);  // media head marker
    EXPECT_EQ(payload[1], 1);  // stream kind
    EXPECT_EQ(payload[2], 1);  // H.264
    EXPECT_EQ(GbkText::readField(payload.constData() + 8, Wire::kNameSize), QByteArray("alice"));
    EXPECT_EQ(payload.mid(40), QByteArray(2000, '\x01'));
    // The server's arrival times: a frame held up on a busy machine arrives
    // together with the next ones, so the typical spacing is the median.
    std::vector<qint64> spacings;
    for (int i = 1; i <= 40; ++i)
        spacings.push_back(frames[i].ms - frames[i - 1].ms);
    std::nth_element(spacings.begin(), spacings.begin() + 20, spacings.end());
    EXPECT_GE(spacings[20], 25);
    EXPECT_LE(spacings[20], 60);
}

TEST_F(MeetingOnSimulatedServer, ChairmanAnnouncesLayoutAndTabUnderChairmanControl)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));

    // An audience member's changes stay local.
    zembrica->roomState().chairman = 0;
    zembrica->roomState().roomMode = 1;
    window->OpenFourVideo();
    window->tabWidget()->setCurrentIndex(1);

    zembrica->roomState().chairman = 1;
    window->tabWidget()->setCurrentIndex(2);
    window->OpenSixteenVideo(); // brings the wall forward: a tab change, then the layout
    ASSERT_TRUE(server_.waitForFrames(Wire::InterfaceState, 3, 5s));
    const auto states = server_.frames(Wire::InterfaceState);
    ASSERT_EQ(states.size(), 3u) << "the audience member announced something";
    auto read = [](const McuSimProcess::Frame &frame) {
        return Wire::readRecord<CInterfaceState>(frame.payload.constData(), frame.payload.size());
    };
    EXPECT_EQ(states[0].totalLength, 9 + static_cast<int>(sizeof(CInterfaceState)));
    EXPECT_EQ(read(states[0]).page, 2);
    EXPECT_EQ(read(states[0]).tileCount, 4);
    EXPECT_EQ(read(states[1]).page, 0);
    EXPECT_EQ(read(states[2]).page, 0);
    EXPECT_EQ(read(states[2]).tileCount, 16);
    EXPECT_EQ(read(states[2]).fullScreen, 0);
}

TEST_F(MeetingOnSimulatedServer, SignInSignsInNewcomersAndUploadsOnceWhenItsTimeIsUp)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    ASSERT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 2; }, 5s));

    // What the start dialog does for a sign-in of two seconds.
    window->signInChoices().setDurationSeconds(2);
    window->StartSign();
    zembrica->records().sign().state = 1;
    server_.command(QStringLiteral("join 300dave 1"));
    ASSERT_TRUE(waitFor([window] { return zembrica->records().sign().record().number() == 3; }, 5s));
    window->OnTimeSetValue();

    ASSERT_TRUE(server_.waitForFrames(Wire::SignUpload, 1, 5s));
    std::vector<CSignData> records;
    CSignDataMessage().GetSignInfo(server_.frames(Wire::SignUpload).front().payload.toStdString(), records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].roomID(), 1);
    EXPECT_EQ(records[0].number(), 3);
    EXPECT_EQ(records[0].userNames(), GbkText::fromUnicode(QStringLiteral("alice(主席),100bob,300dave")).toStdString());
    EXPECT_EQ(zembrica->records().sign().state.load(), -1);

    // A second sign-in gets a fresh timer and counts once a second again;
    // the first one's timer is gone and uploads nothing more.
    const long long firstEndMs = server_.frames(Wire::SignUpload).front().ms;
    window->signInChoices().setDurationSeconds(1);
    window->StartSign();
    zembrica->records().sign().state = 1;
    window->OnTimeSetValue();
    ASSERT_TRUE(server_.waitForFrames(Wire::SignUpload, 2, 5s));
    const auto uploads = server_.frames(Wire::SignUpload);
    EXPECT_GE(uploads[1].ms - firstEndMs, 800);
    ASSERT_TRUE(server_.waitForFrames(Wire::KeepAlive, static_cast<int>(server_.frames(Wire::KeepAlive).size()) + 2, 5s));
    EXPECT_EQ(server_.frames(Wire::SignUpload).size(), 2u);
}

// Closing the window asks; the shutdown sequence that follows uploads the
// running sign-in and only then lets the connection go: the server sees the
// sign-in record before the disconnect.
TEST_F(MeetingOnSimulatedServer, ClosingUploadsTheRunningSignInBeforeTheDisconnect)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    ASSERT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 2; }, 5s));
    window->signInChoices().setDurationSeconds(60);
    window->StartSign();
    zembrica->records().sign().state = 1;

    ModalWatcher watcher(QStringLiteral("确定"));
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否关闭Zembrica多媒体视频会议系统")});
    window->shutdown();

    ASSERT_TRUE(server_.waitForEvent(QStringLiteral("disconnect"), 1, 5s));
    const auto uploads = server_.frames(Wire::SignUpload);
    ASSERT_EQ(uploads.size(), 1u);
    long long disconnectMs = -1;
    for (const auto &event : server_.events()) {
        if (event.what == QStringLiteral("disconnect"))
            disconnectMs = event.ms;
    }
    EXPECT_LE(uploads.front().ms, disconnectMs);
    // Nothing reaches the server after the disconnect.
    const auto frames = server_.frames();
    EXPECT_LE(frames.back().ms, disconnectMs);
}

// The window closed while every worker of a meeting runs: the decoders'
// display threads, the screen and document capture threads, the mixing
// thread, the start-up poller. All of them end within the shutdown, and
// the window and the session are freed after without anything left running.
TEST_F(MeetingOnSimulatedServer, ClosingWhileEveryWorkerRunsEndsThemAll)
{
    MainWindow *window = enterRoom();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    zembrica->InitPlayer();
    ASSERT_TRUE(zembrica->isMixingThreadRunning());
    // A remote participant's camera bound to a tile: its decoder runs.
    zembrica->OpenVideoPlayer(GbkText::fromUnicode(QStringLiteral("100bob")).constData(), 0);
    const std::vector<CFFmpgLink *> bound = zembrica->videoBindings().decodersOf("100bob");
    ASSERT_EQ(bound.size(), 1u);
    CFFmpgLink *decoder = bound.front();
    EXPECT_TRUE(decoder->displayThreadStarted());
    // The own screen and document shared: their capture threads grab.
    zembrica->mediaChannels().screenLink().sendScreen = 1;
    zembrica->mediaChannels().fileLink().sendDocument = 1;
    ASSERT_TRUE(window->hasRunningThreads());

    const auto started = std::chrono::steady_clock::now();
    window->shutdown();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(window->hasRunningThreads());
    EXPECT_FALSE(zembrica->isMixingThreadRunning());
    // The decoders were stopped (their display threads joined) and freed.
    EXPECT_EQ(zembrica->videoBindings().bindingCount(), 0u);
    EXPECT_EQ(zembrica->videoBindings().windowCount(), 0u);
    ASSERT_TRUE(server_.waitForEvent(QStringLiteral("disconnect"), 1, 5s));
}

// ---------------------------------------------------------------------------
// The window's interaction reaching the room

TEST_F(MeetingOnSimulatedServer, SplitScreenSyncReachesTheMembers)
{
    MainWindow *window = enterRoom(true);
    ASSERT_NE(window, nullptr);
    zembrica->roomState().roomMode = 1;
    {
        ModalWatcher watcher(QStringLiteral("确定"));
        window->OpenFPScreen();
    }
    ASSERT_TRUE(server_.waitForFrames(Wire::RoomModeChange, 1, 5s));
    ASSERT_TRUE(waitFor([this] { return !server_.delivered(Wire::RoomModeChange).empty(); }, 5s));
    // Every member is told: the wall comes as a screen (41 with 100 tiles on
    // the screen page), his screen is imposed (29, screen kind 4), all
    // video closes (62) and the mode is on (43).
    for (const McuSimProcess::Frame &frame : server_.delivered(Wire::InterfaceState)) {
        const auto state = Wire::readRecord<CInterfaceState>(frame.payload.constData(), frame.payload.size());
        EXPECT_EQ(state.tileCount, 100);
        EXPECT_EQ(state.page, 1);
    }
    EXPECT_FALSE(server_.delivered(Wire::InterfaceState).empty());
    EXPECT_FALSE(server_.delivered(Wire::CloseAllVideo).empty());
    bool screenImposed = false;
    for (const McuSimProcess::Frame &frame : server_.delivered(Wire::ChairmanSelect)) {
        const auto selection = Wire::readRecord<CChairmanSelection>(frame.payload.constData(), frame.payload.size());
        screenImposed = screenImposed
                        || (selection.kind == 4 && selection.on == 1
                            && GbkText::readField(selection.userName, Wire::kNameSize) == QByteArray("alice"));
    }
    EXPECT_TRUE(screenImposed);
    const auto mode = server_.delivered(Wire::RoomModeChange).front();
    const auto message = Wire::readRecord<CControlMessage>(mode.payload.constData(), mode.payload.size());
    EXPECT_EQ(message.byte1, 19);
    EXPECT_EQ(message.byte3, 1);
}

TEST_F(MeetingOnSimulatedServer, ChairmansTileSwapIsAnnouncedToTheRoom)
{
    MainWindow *window = enterRoom(true);
    ASSERT_NE(window, nullptr);
    server_.command(QStringLiteral("join 200carol 1"));
    ASSERT_TRUE(waitFor([] { return zembrica->userListSnapshot().size() == 3; }, 5s));
    window->OpenFourVideo();
    zembrica->OpenVideoPlayer(GbkText::fromUnicode(QStringLiteral("100bob")).constData(), 0);
    zembrica->OpenVideoPlayer(GbkText::fromUnicode(QStringLiteral("200carol")).constData(), 1);
    QCoreApplication::processEvents();
    QTest::mousePress(window->videoWindow(0), Qt::LeftButton);
    QTest::mouseRelease(window->videoWindow(1), Qt::LeftButton);
    // The video placements among the chairman's selections (kind 0).
    std::vector<std::pair<QByteArray, int>> placed;
    ASSERT_TRUE(waitFor([this, &placed] {
        placed.clear();
        for (const McuSimProcess::Frame &frame : server_.frames(Wire::ChairmanSelect)) {
            const auto record = Wire::readRecord<CControlMessage>(frame.payload.constData(), frame.payload.size());
            if (record.byte2 == 0)
                placed.emplace_back(GbkText::readField(record.firstName, Wire::kNameSize), record.byte1);
        }
        return placed.size() >= 2;
    }, 5s));
    EXPECT_EQ(placed, (std::vector<std::pair<QByteArray, int>>{{"200carol", 0}, {"100bob", 1}}));
}

TEST_F(MeetingOnSimulatedServer, ChatLineArrivesAsSent)
{
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    window->chat().chatInput()->setText(QStringLiteral("ab"));
    QTest::mouseClick(window->chat().sendButton(), Qt::LeftButton);
    ASSERT_TRUE(server_.waitForFrames(Wire::Chat, 1, 5s));
    const McuSimProcess::Frame line = server_.frames(Wire::Chat).front();
    EXPECT_EQ(line.totalLength, 9 + static_cast<int>(sizeof(CChatHead)) + 6);
    EXPECT_EQ(line.payload.mid(static_cast<int>(sizeof(CChatHead))), QByteArray("ab\n\0\0\0", 6));
    // Relayed to the other member.
    EXPECT_TRUE(waitFor([this] { return server_.delivered(Wire::Chat).size() == 1; }, 5s));
}

TEST_F(MeetingOnSimulatedServer, MessageSoundLeavesTheConnectionAnswering)
{
    // A six-second sound: on the receive thread it would hold up everything
    // that arrives after the line for as long.
    QFile sound(AppPaths::dataFolder() + QStringLiteral("/msg.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write(QByteArray(MessageSound::kHeaderBytes + 100 * MessageSound::kBlockBytes, '\x10'));
    sound.close();
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    window->setKeepAliveSender([] {}); // every 72 the server gets is an answer
    zembrica->roomState().chatSound = 1;
    const std::size_t answeredBefore = server_.frames(Wire::KeepAlive).size();
    server_.command(QStringLiteral("chat 100bob 你好"));
    ASSERT_TRUE(waitFor([window] { return window->messageSound()->isPlaying(); }, 5s));
    // The server's keep-alive is answered at once, while the sound plays.
    server_.command(QStringLiteral("keepalive"));
    ASSERT_TRUE(server_.waitForFrames(Wire::KeepAlive, static_cast<int>(answeredBefore) + 1, 5s));
    EXPECT_TRUE(window->messageSound()->isPlaying());
    EXPECT_LT(window->messageSound()->blocksWritten(), 100);
}

// The floor granted by the chairman shows on the dock's button, and giving
// it back switches the own streams off for everybody and resets the button.
TEST_F(MeetingOnSimulatedServer, TheFloorShowsOnTheDocksSpeakButtonUntilItIsGivenBack)
{
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    QPushButton *speak = window->controls().button(1);
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->text(), QStringLiteral("申请发言"));

    CShortRequest grant{};
    grant.answer = 1;
    GbkText::writeField(grant.userName, Wire::kNameSize, QStringLiteral("alice"));
    server_.sendFrame(Wire::SpeakAnswer, QByteArray(reinterpret_cast<const char *>(&grant), sizeof(grant)));
    ASSERT_TRUE(waitFor([speak] { return speak->text() == QStringLiteral("取消发言"); }, 5s));
    EXPECT_TRUE(zembrica->meeting().isSpeaking);

    const std::size_t selectionsBefore = server_.frames(Wire::ChairmanSelect).size();
    ModalWatcher watcher(QStringLiteral("是"));
    speak->click();
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否取消发言")});
    EXPECT_EQ(speak->text(), QStringLiteral("申请发言"));
    EXPECT_FALSE(zembrica->meeting().isSpeaking);
    // Audio, video, screen and document off for everybody.
    ASSERT_TRUE(server_.waitForFrames(Wire::ChairmanSelect, static_cast<int>(selectionsBefore) + 4, 5s));
    std::vector<int> kinds;
    const auto selections = server_.frames(Wire::ChairmanSelect);
    for (std::size_t i = selectionsBefore; i < selections.size(); ++i) {
        const auto message = Wire::readRecord<CControlMessage>(selections[i].payload.constData(), selections[i].payload.size());
        EXPECT_EQ(message.byte3, 0);
        kinds.push_back(message.byte2);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 0, 4, 3}));
}

namespace {

// The frames of one type the server got after a point, counted on the wire.
int framesAfter(const McuSimProcess &server, int type, long long afterMs)
{
    int count = 0;
    for (const McuSimProcess::Frame &frame : server.frames(type))
        count += frame.ms > afterMs ? 1 : 0;
    return count;
}

long long lastFrameMs(const McuSimProcess &server)
{
    const auto frames = server.frames();
    return frames.empty() ? 0 : frames.back().ms;
}

// The screen's or the camera's pictures, as their capture thread hands them
// to the channel every 50 ms: only what the send gate lets through is
// encoded and sent.
class ChannelFeed
{
public:
    explicit ChannelFeed(bool screen)
    {
        CFFmpgLink &channel = screen ? zembrica->mediaChannels().screenLink() : zembrica->mediaChannels().videoLink();
        const int width = screen ? 320 : 352;
        const int height = screen ? 240 : 288;
        channel.encode_init(width, height, 10, 4);
        QObject::connect(&timer_, &QTimer::timeout, [this, &channel, screen, width, height] {
            const std::size_t bytes = static_cast<std::size_t>(screen ? width * height * 4 : width * height * 3 / 2);
            std::vector<std::uint8_t> picture(bytes, static_cast<std::uint8_t>(frameNumber_++ * 7));
            if (screen)
                channel.encode_screen(picture.data());
            else
                channel.encode_video_v4l2(picture.data());
        });
        timer_.start(50);
    }

private:
    QTimer timer_;
    int frameNumber_ = 0;
};

} // namespace

// A screen recording opens the screen's send gate: the screen goes to the
// room while it records. The room then withdraws the recording right; the
// recording is stopped all the same, and the screen stops going out.
TEST_F(MeetingOnSimulatedServer, AScreenRecordingStopsAfterTheRightIsWithdrawnAndTakesTheScreenOffTheWire)
{
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(zembrica->mediaChannels().screenLink().sendScreen.load(), 0);
    ChannelFeed capture(true);
    EXPECT_FALSE(waitFor([this] { return !server_.frames(Wire::Screen).empty(); }, 500ms)) << "sent before the recording";

    const QString file = folder_.filePath(QStringLiteral("screen.wmv"));
    window->recording().setFileChooser([file](const QString &) { return file; });
    ModalWatcher watcher(QStringLiteral("是"));
    window->OpenRecordScreen();
    ASSERT_TRUE(zembrica->mediaChannels().screenLink().recordScreen);
    ASSERT_TRUE(server_.waitForFrames(Wire::Screen, 3, 5s)) << "the recorded screen is not sent";

    CRoomModeData mode{};
    mode.recordingPermission = 0;
    server_.sendFrame(Wire::RoomMode, QByteArray(reinterpret_cast<const char *>(&mode), sizeof(mode)));
    ASSERT_TRUE(waitFor([] { return zembrica->roomState().recordingPermission == 0; }, 5s));

    window->OpenRecordScreen();
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("是否停止全屏录制（包括音频）"));
    EXPECT_FALSE(zembrica->mediaChannels().screenLink().recordScreen);
    EXPECT_GT(QFile(file).size(), 0);
    const long long stoppedMs = lastFrameMs(server_);
    EXPECT_FALSE(waitFor([&] { return framesAfter(server_, Wire::Screen, stoppedMs) > 0; }, 1s))
        << "the screen still goes to the room";
}

// The same for the camera's recording, stopped while the network camera is
// open: a camera the room did not ask for stops going out with it.
TEST_F(MeetingOnSimulatedServer, ACameraRecordingStopsWithTheNetworkCameraOpenAndTakesTheCameraOffTheWire)
{
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    zembrica->meeting().isVideoOpen = true;
    bool networkCameraOpen = false;
    MainWindow::CameraHooks cameras;
    cameras.isNetworkCameraOpen = [&networkCameraOpen] { return networkCameraOpen; };
    window->setCameraHooks(cameras);
    ChannelFeed capture(false);
    EXPECT_FALSE(waitFor([this] { return !server_.frames(Wire::Video).empty(); }, 500ms)) << "sent before the recording";

    const QString file = folder_.filePath(QStringLiteral("camera.wmv"));
    window->recording().setFileChooser([file](const QString &) { return file; });
    ModalWatcher watcher(QStringLiteral("是"));
    window->OpenRecordVideo();
    ASSERT_TRUE(zembrica->mediaChannels().videoLink().recordVideo);
    ASSERT_TRUE(server_.waitForFrames(Wire::Video, 3, 5s)) << "the recorded camera is not sent";

    networkCameraOpen = true;
    window->OpenRecordVideo();
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("是否停止本地视频录制（包括音频）"));
    EXPECT_FALSE(zembrica->mediaChannels().videoLink().recordVideo);
    EXPECT_GT(QFile(file).size(), 0);
    const long long stoppedMs = lastFrameMs(server_);
    EXPECT_FALSE(waitFor([&] { return framesAfter(server_, Wire::Video, stoppedMs) > 0; }, 1s))
        << "the camera still goes to the room";

    // A camera the room asked for while it recorded keeps going afterwards.
    window->OpenRecordVideo(); // refused: the network camera is open
    networkCameraOpen = false;
    window->OpenRecordVideo();
    ASSERT_TRUE(zembrica->mediaChannels().videoLink().recordVideo);
    server_.sendFrame(Wire::CameraAllowed, QByteArray(40, '\0'));
    // Messages are handled in order: once the chat line shows, so has the request.
    server_.command(QStringLiteral("chat 100bob 请打开摄像头"));
    ASSERT_TRUE(waitFor([window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("请打开摄像头")); },
                        5s));
    window->OpenRecordVideo();
    ASSERT_FALSE(zembrica->mediaChannels().videoLink().recordVideo);
    const int sent = static_cast<int>(server_.frames(Wire::Video).size());
    EXPECT_TRUE(server_.waitForFrames(Wire::Video, sent + 3, 5s));
}

// Watching a screen with its sharer's camera in the picture in picture: a
// new wall layout hides that window, and with it ends its video, so that
// "视频画中画" shows it again at the first click.
TEST_F(MeetingOnSimulatedServer, ALayoutChangeEndsThePictureInPictureSoOneClickShowsItAgain)
{
    MainWindow *window = enterRoom(false);
    ASSERT_NE(window, nullptr);
    char bob[Wire::kNameSize];
    GbkText::writeField(bob, Wire::kNameSize, QStringLiteral("100bob"));
    zembrica->AddScreenPlay(bob);
    zembrica->selectPlayer(bob, Wire::KindScreen);
    ASSERT_TRUE(waitFor([window] { return window->watchedScreen().sharer() == QStringLiteral("100bob"); }, 5s));
    auto videoSelections = [this] {
        int count = 0;
        for (const McuSimProcess::Frame &frame : server_.frames(Wire::SelectStream)) {
            const auto record = Wire::readRecord<CUserLoginData>(frame.payload.constData(), frame.payload.size());
            count += record.kind == Wire::KindVideo && GbkText::readField(record.userName, Wire::kNameSize) == "100bob";
        }
        return count;
    };

    window->SetScreenVideo();
    EXPECT_TRUE(window->watchedScreen().isPictureInPictureShown());
    EXPECT_FALSE(window->videoWindow(27)->isHidden());
    ASSERT_TRUE(waitFor([&] { return videoSelections() == 1; }, 5s));

    window->OpenFourVideo();
    EXPECT_TRUE(window->videoWindow(27)->isHidden());
    EXPECT_FALSE(window->watchedScreen().isPictureInPictureShown());
    EXPECT_FALSE(zembrica->isHasVideoPlay(bob));
    EXPECT_TRUE(server_.waitForFrames(Wire::CloseVideo, 1, 5s)) << "bob's video is still asked for";

    window->SetScreenVideo();
    EXPECT_TRUE(window->watchedScreen().isPictureInPictureShown());
    EXPECT_FALSE(window->videoWindow(27)->isHidden());
    EXPECT_TRUE(waitFor([&] { return videoSelections() == 2; }, 5s));
}
