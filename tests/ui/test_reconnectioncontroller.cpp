// The meeting window's reconnection controller on its own: what it asks of
// the session and shows in the connection label at each step, with the
// session's answers played by the test.
#include "reconnectioncontroller.h"

#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The session is five lambdas over the members below: a test sets connected and ending to choose
// the answers, then reads notices, logins and restores to see what the controller asked for. The
// tests call startLogin() and restoreStreams() themselves, so no delay has to pass.
class Reconnection : public ::testing::Test
{
protected:
    Reconnection()
    {
        ReconnectionController::Session session;
        session.notice = [this](const QString &text) { notices << text; };
        session.connected = [this] { return connected; };
        session.ending = [this] { return ending; };
        session.logInAgain = [this] { ++logins; };
        session.restoreStreams = [this] { ++restores; };
        controller = std::make_unique<ReconnectionController>(label, std::move(session), &owner);
    }

    QObject owner;
    QLabel label;
    QStringList notices;
    bool connected = false;
    bool ending = false;
    int logins = 0;
    int restores = 0;
    // Declared last and so destroyed first, while the label, the flags and the counters that its
    // lambdas reach through this still exist.
    std::unique_ptr<ReconnectionController> controller;
};

TEST_F(Reconnection, ALossIsAnsweredByOneWaitingLogin)
{
    controller->connectionLost();
    EXPECT_EQ(notices, QStringList{QStringLiteral("已经断开MCU服务器的连接,8秒后重新连接")});
    EXPECT_EQ(label.text(), QStringLiteral("未连接"));
    EXPECT_TRUE(controller->loginTimer()->isActive());
    EXPECT_EQ(controller->state(), ReconnectSchedule::State::Waiting);

    // A second report of the same loss: the waiting attempt answers it.
    controller->connectionLost();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(logins, 0);
}

TEST_F(Reconnection, TheLoginWaitsWhileTheLostConnectionEnds)
{
    controller->connectionLost();
    ending = true;
    // While the session says it is ending, the attempt is put off, not dropped: no login goes out,
    // but the timer stays active. The same call logs in once ending is false.
    controller->startLogin();
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(controller->loginTimer()->isActive());

    ending = false;
    controller->startLogin();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(controller->state(), ReconnectSchedule::State::Connecting);
}

TEST_F(Reconnection, TheStreamsAreRestoredOnceTheServerTookTheClientBack)
{
    controller->connectionLost();
    controller->startLogin();
    controller->reconnected();
    EXPECT_EQ(label.text(), QStringLiteral("已连接"));
    EXPECT_EQ(controller->state(), ReconnectSchedule::State::Restoring);
    // reconnected() changes the label and the state alone; the streams wait for the separate
    // restoreStreams() call, which also moves the state on to Connected.
    EXPECT_EQ(restores, 0);

    controller->restoreStreams();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(controller->state(), ReconnectSchedule::State::Connected);

    connected = true;
    controller->showConnectionState();
    EXPECT_EQ(label.text(), QStringLiteral("已连接"));
}

TEST_F(Reconnection, NothingStartsAfterTheWindowsShutdown)
{
    // stop() comes first, so the four calls after it must leave no notice, login, restore or
    // running timer behind.
    controller->stop();
    controller->connectionLost();
    controller->startLogin();
    controller->reconnected();
    controller->restoreStreams();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(restores, 0);
    EXPECT_FALSE(controller->loginTimer()->isActive());
}

} // namespace
