// The meeting window on the simulated server when the connection goes: the
// notice and "未连接", a new login with the same role and password, the same
// room, and the streams selected again about 8 s after the server took the
// client back.
#include "customevents.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "simmeetingentry.h"
#include "testfolders.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray gbkName(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

// The selections (type 14) the server received for a user and a kind.
int selections(const McuSimProcess &server, const QByteArray &name, int kind, long long afterMs = -1)
{
    int count = 0;
    for (const McuSimProcess::Frame &frame : server.frames(Wire::SelectStream)) {
        const CUserLoginData record = Wire::readRecord<CUserLoginData>(frame.payload.constData(), frame.payload.size());
        if (frame.ms > afterMs && record.kind == kind && GbkText::readField(record.userName, Wire::kNameSize) == name)
            ++count;
    }
    return count;
}

const QString kConfig = QStringLiteral("user alice secret\nuser 100bob secret\n"
                                       "room 1 大厅\nroom 2 小厅\nkeepalive 0\nonline 100bob 1\n");

class ReconnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog_);
        ASSERT_TRUE(server_.start(kConfig)) << server_.errorText().toStdString();
    }

    void TearDown() override
    {
        window_.reset();
        zembrica->withdrawLoginDialog(&loginDialog_);
    }

    // Logs in, enters room 1 as the room choice does and waits for the
    // window to be shown (only a shown window is told of a reconnection).
    MainWindow *enterRoom(const QString &role)
    {
        window_ = enterSimRoom(server_, loginDialog_, QStringLiteral("alice"), QStringLiteral("secret"), role);
        if (!window_ || !server_.waitForFrames(Wire::EnterRoom))
            return nullptr;
        return window_.get();
    }

    // Watches and hears 100bob: video in the first tile, audio in the play list.
    void watchBob()
    {
        char name[Wire::kNameSize];
        GbkText::writeFieldBytes(name, Wire::kNameSize, gbkName("100bob"));
        zembrica->OpenVideoPlayer(name, 0);
        zembrica->AddAudioPlay(name);
        zembrica->selectPlayer(name, Wire::KindAudio);
    }

    bool noticeShows(const QString &text) const
    {
        return window_->chat().noticeArea()->toPlainText().contains(text);
    }

    TestFolders folders_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

TEST_F(ReconnectionTest, RestartedServerTakesTheChairmanBackIntoTheRoomWithHisStreams)
{
    MainWindow *window = enterRoom(QStringLiteral("1"));
    ASSERT_NE(window, nullptr);
    watchBob();
    ASSERT_TRUE(server_.waitForFrames(Wire::SelectStream, 2));

    server_.stop();
    // UDT notices a peer that is gone only after its time-out: about 50 s
    // on an idle machine (its expiry timer backs off 17 times), later when
    // the machine is busy.
    ASSERT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("未连接"); }, 120s));
    EXPECT_TRUE(noticeShows(QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接")));

    ASSERT_TRUE(server_.restart()) << server_.errorText().toStdString();
    ASSERT_TRUE(server_.waitForFrames(Wire::Login, 1, 30s));
    const McuSimProcess::Frame login = server_.frames(Wire::Login).front();
    const CUserNameData record = Wire::readRecord<CUserNameData>(login.payload.constData(), login.payload.size());
    EXPECT_EQ(GbkText::readField(record.userName, Wire::kNameSize), QByteArray("alice"));
    EXPECT_EQ(record.role, '1');

    // The same room, without the room choice.
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, 1));
    const McuSimProcess::Frame entry = server_.frames(Wire::EnterRoom).front();
    EXPECT_EQ(Wire::readRecord<CSelRoomData>(entry.payload.constData(), entry.payload.size()).roomId, 1);
    EXPECT_FALSE(loginDialog_.has(ZEvent::RoomListComplete) && loginDialog_.count(ZEvent::RoomListComplete) > 1);
    EXPECT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("已连接"); }, 5s));
    EXPECT_TRUE(waitFor([this] { return noticeShows(QStringLiteral("已经重新连接到MCU服务器，8秒钟后重新恢复所切的音视频等操作 ")); }, 5s));

    // About 8 s later: bob's audio and video asked for again.
    const QByteArray bob = gbkName("100bob");
    ASSERT_TRUE(waitFor([&] { return selections(server_, bob, Wire::KindVideo) == 1 && selections(server_, bob, Wire::KindAudio) == 1; }, 20s));
    for (const McuSimProcess::Frame &frame : server_.frames(Wire::SelectStream))
        EXPECT_GE(frame.ms - login.ms, 7000) << "a stream was selected before the restore";
    // The user list came back with the room.
    EXPECT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 2; }, 5s));
}

TEST_F(ReconnectionTest, PasswordChangedInTheMeetingLogsInAgainAndTwoLossReportsStartOneLogin)
{
    MainWindow *window = enterRoom(QStringLiteral("0"));
    ASSERT_NE(window, nullptr);

    // The user changes his password through the menu's dialog; the server keeps it.
    ModalWatcher watcher;
    window->OpenAlterPassWord();
    QDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("LoginPWSettingDialog") && widget->isVisible())
            dialog = qobject_cast<QDialog *>(widget);
    }
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(QStringLiteral("oldPWLineEdit"))->setText(QStringLiteral("secret"));
    dialog->findChild<QLineEdit *>(QStringLiteral("newPWLineEdit"))->setText(QStringLiteral("新的密码"));
    dialog->findChild<QLineEdit *>(QStringLiteral("newPW1LineEdit"))->setText(QStringLiteral("新的密码"));
    dialog->findChild<QPushButton *>(QStringLiteral("alterPushButton"))->click();
    ASSERT_TRUE(waitFor([&] { return watcher.texts().contains(QStringLiteral("修改密码成功 ")); }));

    // The server drops the connection, and the loss is reported twice.
    server_.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("未连接"); }, 10s));
    zembrica->postToMainWindow(ZEvent::ConnectionLost);

    // The new login is accepted only with the new password: the room is entered again.
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, 2, 30s));
    EXPECT_FALSE(server_.output().contains(QStringLiteral("refused")));
    EXPECT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("已连接"); }, 5s));
    // Long enough for a second attempt to have shown itself: the restore.
    ASSERT_TRUE(waitFor([window] { return window->reconnectState() == ReconnectSchedule::State::Connected; }, 15s));
    EXPECT_EQ(server_.frames(Wire::Login).size(), 2u);
    EXPECT_EQ(window->chat().noticeArea()->toPlainText().count(QStringLiteral("已经断开MCU服务器的连接")), 1);
}

TEST_F(ReconnectionTest, LoginRefusedAfterALossIsTriedAgainLaterOnTheSameConnection)
{
    MainWindow *window = enterRoom(QStringLiteral("0"));
    ASSERT_NE(window, nullptr);
    const int port = server_.port();
    server_.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("未连接"); }, 10s));

    // The server is back but still holds the lost login: the first login
    // after the loss is refused as a name in use.
    ASSERT_TRUE(server_.start(kConfig, QStringLiteral("on frame 1 send 27\non frame 1 skip\n"), port))
        << server_.errorText().toStdString();
    ASSERT_TRUE(server_.waitForFrames(Wire::Login, 2, 40s));
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, 1, 10s));
    const auto logins = server_.frames(Wire::Login);
    EXPECT_EQ(logins[0].connection, logins[1].connection);
    EXPECT_GE(logins[1].ms - logins[0].ms, 7000) << "the second attempt did not wait its 8 s";
    EXPECT_EQ(window->chat().noticeArea()->toPlainText().count(QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接")), 2);
    EXPECT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("已连接"); }, 5s));
}

// Every attempt waits 8 s, as the notice says: a connection that drops soon
// after the login again is no failed attempt that waits longer. The test
// looks at the window's wait and ends it early instead of waiting it out.
TEST_F(ReconnectionTest, EveryLossWaitsEightSecondsWithTheSameNotice)
{
    MainWindow *window = enterRoom(QStringLiteral("0"));
    ASSERT_NE(window, nullptr);
    const QString notice = QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接");
    auto waitsEightSeconds = [window] {
        QTimer *wait = window->reconnectTimer();
        return wait && wait->isActive() && wait->isSingleShot() && wait->interval() == 8000;
    };
    for (int loss = 1; loss <= 3; ++loss) {
        SCOPED_TRACE(loss);
        server_.command(QStringLiteral("drop"));
        // The notice reaches the notice area through the session's road to
        // the window, a moment after the status line changed.
        ASSERT_TRUE(waitFor(
            [&] {
                return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("未连接")
                       && window->chat().noticeArea()->toPlainText().count(notice) >= loss;
            },
            10s));
        EXPECT_TRUE(waitsEightSeconds());
        // The label is set at once, the notice comes as a posted event.
        EXPECT_TRUE(waitFor([&] { return window->chat().noticeArea()->toPlainText().count(notice) == loss; }, 2s))
            << window->chat().noticeArea()->toPlainText().count(notice);
        // The wait ends now: the login goes out and the room is entered again.
        window->reconnectTimer()->start(0);
        ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, loss + 1, 20s));
        ASSERT_TRUE(waitFor([window] { return window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text() == QStringLiteral("已连接"); }, 5s));
        // Dropped again at once, before the streams are restored 8 s later.
        EXPECT_EQ(window->reconnectState(), ReconnectSchedule::State::Restoring);
    }
    EXPECT_EQ(server_.frames(Wire::Login).size(), 4u);

    // A server that goes away and stays away: each failed attempt waits 8 s again.
    server_.command(QStringLiteral("drop"));
    const int noticesBefore = 4; // this loss's notice included
    ASSERT_TRUE(waitFor(
        [&] { return waitsEightSeconds() && window->chat().noticeArea()->toPlainText().count(notice) == noticesBefore; },
        10s));
    server_.stop();
    window->reconnectTimer()->start(0);
    ASSERT_TRUE(waitFor([&] { return window->chat().noticeArea()->toPlainText().count(notice) == noticesBefore + 1; }, 60s))
        << "the failed attempt was not reported";
    EXPECT_TRUE(waitsEightSeconds());
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text(), QStringLiteral("未连接"));
}
