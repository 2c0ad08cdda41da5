// The connection's states with stand-in bodies for its connect and receive
// threads: a close while a connect succeeds, a failed write, the grace
// period after a loss, a login retried while the failed attempt's thread
// ends.
#include "connection.h"

#include "waitfor.h"
#include "wire.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A socket id UDT does not know: every write on it fails.
constexpr int kUnknownSocket = 123456789;

// Stand-ins for the session's side, released and watched from the test.
class Bodies
{
public:
    Connection::Hooks hooks()
    {
        Connection::Hooks hooks;
        hooks.connect = [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return connectMayEnd_; });
            lock.unlock();
            accepted = connection->connected(kUnknownSocket, Wire::buildFrame(Wire::Login, "", 0));
        };
        hooks.receive = [this] {
            // As a reader does: it ends when the connection is no longer read.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return readerMayEnd_; });
        };
        hooks.lost = [this] {
            ++losses;
            endReader();
        };
        return hooks;
    }

    void letConnectEnd()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connectMayEnd_ = true;
        changed_.notify_all();
    }
    void endReader()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readerMayEnd_ = true;
        changed_.notify_all();
    }

    Connection *connection = nullptr;
    std::atomic<bool> accepted{true};
    std::atomic<int> losses{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connectMayEnd_ = false;
    bool readerMayEnd_ = false;
};

TEST(ConnectionStates, CloseWhileAConnectSucceedsReturnsAtOnceAndLeavesNothingBehind)
{
    Bodies bodies;
    Connection connection(bodies.hooks());
    bodies.connection = &connection;
    ASSERT_EQ(connection.login(), Connection::Login::Started);
    EXPECT_EQ(connection.state(), Connection::State::Connecting);
    EXPECT_EQ(connection.login(), Connection::Login::Busy) << "a login while connecting does nothing";

    // The GUI thread closes while the connect thread is about to report a
    // success: nothing waits for the other.
    QElapsedTimer closing;
    closing.start();
    connection.close();
    EXPECT_LT(closing.elapsed(), 100);
    EXPECT_EQ(connection.state(), Connection::State::Closing);

    bodies.letConnectEnd();
    ASSERT_TRUE(connection.waitUntilIdle(5s));
    EXPECT_FALSE(bodies.accepted) << "the connection closed meanwhile refuses the socket";
    EXPECT_EQ(bodies.losses, 0) << "a close is no loss";
    EXPECT_EQ(connection.send("xxxxxxxxxx", 10), 0) << "nothing is queued without a connection";
    EXPECT_EQ(connection.login(), Connection::Login::Started) << "a new login works";
    connection.close();
}

TEST(ConnectionStates, FailedWriteIsALossReportedOnceAndTheNextLoginWaitsForTheGracePeriod)
{
    Bodies bodies;
    bodies.letConnectEnd();
    Connection connection(bodies.hooks());
    bodies.connection = &connection;
    QElapsedTimer sinceLogin;
    sinceLogin.start();
    ASSERT_EQ(connection.login(), Connection::Login::Started);

    // The login record is the first write, and it fails.
    ASSERT_TRUE(connection.waitUntilIdle(10s));
    EXPECT_TRUE(bodies.accepted);
    EXPECT_EQ(bodies.losses, 1);
    EXPECT_GE(sinceLogin.elapsed(), std::chrono::milliseconds(Connection::kLostGrace).count() - 50)
        << "until the grace period is over a new login does nothing";
    EXPECT_EQ(connection.login(), Connection::Login::Started);
}

TEST(ConnectionStates, LoginDuringTheGracePeriodDoesNothingAndACloseEndsItAtOnce)
{
    Bodies bodies;
    bodies.letConnectEnd();
    Connection connection(bodies.hooks());
    bodies.connection = &connection;
    ASSERT_EQ(connection.login(), Connection::Login::Started);
    ASSERT_TRUE(waitFor([&] { return bodies.losses == 1; }, 5s));
    EXPECT_EQ(connection.state(), Connection::State::Lost);
    EXPECT_EQ(connection.login(), Connection::Login::Busy);

    QElapsedTimer closing;
    closing.start();
    connection.close();
    ASSERT_TRUE(connection.waitUntilIdle(5s));
    EXPECT_LT(closing.elapsed(), std::chrono::milliseconds(Connection::kLostGrace).count());
    EXPECT_EQ(bodies.losses, 1);
}

// A failed attempt's connect thread reports its failure and only then ends;
// the login dialog retries in between. Each step is let go by the test.
class RetriedLogin
{
public:
    Connection::Hooks hooks()
    {
        Connection::Hooks hooks;
        hooks.connect = [this] {
            const int attempt = ++attempts_;
            if (attempt == 1) {
                EXPECT_TRUE(connection->connectFailed());
                reached(firstReported_);
                waitUntil(firstMayEnd_);
            } else {
                reached(secondStarted_);
                waitUntil(secondMayConnect_);
                accepted = connection->connected(kUnknownSocket, Wire::buildFrame(Wire::Login, "", 0));
            }
        };
        hooks.receive = [this] { waitUntil(readerMayEnd_); };
        hooks.lost = [this] {
            ++losses;
            let(readerMayEnd_);
        };
        return hooks;
    }

    void reached(bool &step) { let(step); }
    void let(bool &step)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        step = true;
        changed_.notify_all();
    }
    bool waitUntil(const bool &step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&step] { return step; });
    }

    Connection *connection = nullptr;
    std::atomic<bool> accepted{false};
    std::atomic<int> losses{0};
    bool firstReported_ = false;
    bool firstMayEnd_ = false;
    bool secondStarted_ = false;
    bool secondMayConnect_ = false;

private:
    std::atomic<int> attempts_{0};
    bool readerMayEnd_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

TEST(ConnectionStates, RetriedLoginIsNotUndoneByTheEndOfTheFailedAttempt)
{
    RetriedLogin steps;
    Connection connection(steps.hooks());
    steps.connection = &connection;
    ASSERT_EQ(connection.login(), Connection::Login::Started);
    ASSERT_TRUE(steps.waitUntil(steps.firstReported_));
    EXPECT_EQ(connection.state(), Connection::State::Idle);

    // The retry starts while the failed thread has still to end; the login
    // returns once it has ended.
    std::atomic<bool> retried{false};
    std::thread retry([&] { retried = connection.login() == Connection::Login::Started; });
    ASSERT_TRUE(steps.waitUntil(steps.secondStarted_));
    steps.let(steps.firstMayEnd_);
    retry.join();
    EXPECT_TRUE(retried);
    EXPECT_EQ(connection.state(), Connection::State::Connecting) << "the retry is still connecting";

    steps.let(steps.secondMayConnect_);
    ASSERT_TRUE(connection.waitUntilIdle(10s));
    EXPECT_TRUE(steps.accepted) << "the retry's connect was refused";
    EXPECT_EQ(steps.losses, 1) << "its connection was made (and its first write failed)";
}

} // namespace
