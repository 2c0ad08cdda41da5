// The road from worker threads to the GUI thread: events arrive on the
// receiver's thread with their own copy of the data, in order; nothing
// reaches a receiver that is gone, whatever was still on its way to it.
#include "eventtarget.h"
#include "waitfor.h"
#include "customevents.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// What the receivers saw, kept outside them so that it outlives them.
struct Seen {
    // Filled by event() and by changeWidgets() respectively, so posted events and queued calls can
    // be counted apart.
    std::vector<QByteArray> names;
    int calls = 0;
    bool allOnGuiThread = true;
};

// Records the two ways of reaching a receiver: a posted SpeakRequest event, and a queued call that
// runs changeWidgets().
class Receiver : public QObject
{
public:
    explicit Receiver(Seen *seen) : seen_(seen) {}
    bool event(QEvent *event) override
    {
        // Other event types go on to QObject, so Qt's own handling of them still works.
        if (static_cast<int>(event->type()) != ZEvent::SpeakRequest)
            return QObject::event(event);
        note();
        seen_->names.push_back(ZEvent::payloadOf<ZEvent::Person>(event).gbkName);
        return true;
    }
    void changeWidgets()
    {
        note();
        ++seen_->calls;
    }

private:
    // The flag is only ever cleared here, so a single delivery on a wrong thread is remembered to
    // the end of the test.
    void note()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            seen_->allOnGuiThread = false;
    }
    // Not owned; it must outlive the receiver, which is why the tests declare Seen first.
    Seen *seen_;
};

TEST(EventTarget, EventsFromAWorkerArriveOnTheGuiThreadInOrderWithTheirData)
{
    Seen seen;
    Receiver receiver(&seen);
    EventTarget target;
    target.set(&receiver);
    std::thread worker([&target] {
        QByteArray name = "100bob";
        for (int i = 0; i < 50; ++i) {
            // Changes the very array that was posted in the round before, so an event that shared
            // it would show a later name. Round 13 posts "300bob", and that is what entry 13 must
            // still hold.
            name[0] = static_cast<char>('0' + i % 10);
            target.post(ZEvent::SpeakRequest, ZEvent::Person{name});
            target.queue<Receiver>([](Receiver &r) { r.changeWidgets(); });
        }
        name = "changed after posting";
    });
    // Receiver and test share this thread, so nothing is delivered while it blocks here; the 50
    // events and 50 calls are handled during the wait that follows.
    worker.join();
    ASSERT_TRUE(waitFor([&seen] { return seen.names.size() == 50 && seen.calls == 50; }));
    EXPECT_TRUE(seen.allOnGuiThread);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen.names[static_cast<std::size_t>(i)], QByteArray(1, static_cast<char>('0' + i % 10)) + "00bob");
}

// Without a receiver both functions report false, and the call must not run in place instead.
TEST(EventTarget, NothingIsPostedOrQueuedWithoutAReceiver)
{
    EventTarget target;
    EXPECT_FALSE(target.exists());
    EXPECT_FALSE(target.post(ZEvent::UserListChanged));
    EXPECT_FALSE(target.queue<Receiver>([](Receiver &) { ADD_FAILURE() << "ran without a receiver"; }));
}

TEST(EventTarget, AReceiverDeletedWhileEventsAndCallsArePendingGetsNothing)
{
    Seen seen;
    auto receiver = std::make_unique<Receiver>(&seen);
    EventTarget target;
    target.set(receiver.get());
    std::thread worker([&target] {
        target.post(ZEvent::SpeakRequest, ZEvent::Person{"100bob"});
        target.queue<Receiver>([](Receiver &r) { r.changeWidgets(); });
    });
    worker.join();
    // What a receiver's destructor does, before anything pending ran.
    target.clear(receiver.get());
    // Both items are still pending here, because this thread has not handled events since the
    // worker posted them.
    receiver.reset();
    // Gives anything still pending its chance to run, so the empty record below proves that it was
    // dropped and not merely late.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.names.empty());
    EXPECT_EQ(seen.calls, 0);
    // After clear() the target behaves as if no receiver had ever been set.
    EXPECT_FALSE(target.post(ZEvent::SpeakRequest, ZEvent::Person{"200carol"}));
}

// Unlike the test above, the worker goes on posting during clear(), the deletion and the event
// handling after it.
TEST(EventTarget, ReceiverDeletedWhileAWorkerKeepsPostingIsNeverReached)
{
    Seen seen;
    auto receiver = std::make_unique<Receiver>(&seen);
    EventTarget target;
    target.set(receiver.get());
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        while (!stop) {
            if (target.post(ZEvent::SpeakRequest, ZEvent::Person{"100bob"}))
                ++accepted;
            target.queue<Receiver>([](Receiver &r) { r.changeWidgets(); });
        }
    });
    // More than 100 accepted posts show that the worker is in full swing, so clear() falls in the
    // middle of its posting.
    ASSERT_TRUE(waitFor([&accepted] { return accepted > 100; }));
    target.clear(receiver.get());
    // Some events may have been handled during the wait. The counts are taken after clear(), and
    // from then on they must not grow.
    const std::size_t namesBefore = seen.names.size();
    const int callsBefore = seen.calls;
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Stopped only after the events were processed, so posts made after the deletion are covered
    // too.
    stop = true;
    worker.join();
    EXPECT_EQ(seen.names.size(), namesBefore);
    EXPECT_EQ(seen.calls, callsBefore);
    EXPECT_TRUE(seen.allOnGuiThread);
}

// The target holds a plain QObject, so queue() reports true, as a receiver exists, but the call
// needs a Receiver and is dropped when its turn comes.
TEST(EventTarget, ACallForAnotherKindOfReceiverDoesNotRun)
{
    Seen seen;
    Receiver receiver(&seen);
    QObject other;
    EventTarget target;
    target.set(&other);
    EXPECT_TRUE(target.queue<Receiver>([](Receiver &r) { r.changeWidgets(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen.calls, 0);
}

// Reading a payload must give an empty Person both when the event carries no data at all and when
// it carries data of another type.
TEST(EventTarget, AnEventWithoutDataReadsAsEmpty)
{
    const QEvent plain(static_cast<QEvent::Type>(ZEvent::SpeakRequest));
    EXPECT_TRUE(ZEvent::payloadOf<ZEvent::Person>(&plain).gbkName.isEmpty());
    const ZembricaEvent other(ZEvent::SpeakRequest, QVariant::fromValue(ZEvent::NoticeLine{QStringLiteral("x")}));
    EXPECT_TRUE(ZEvent::payloadOf<ZEvent::Person>(&other).gbkName.isEmpty()) << "data of another kind";
}

} // namespace
