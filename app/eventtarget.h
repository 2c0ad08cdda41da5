#pragma once

// The one road from any thread to a window on the GUI thread.
//
// An EventTarget names one receiver (the meeting window, the login dialog,
// one of the meeting dialogs). The receiver registers itself once it can
// take events (set) and unregisters in its destructor (clear). Any thread
// may then
// - post(number, payload): a ZembricaEvent carrying a copy of the payload,
//   handled by the receiver's event() on its own thread;
// - queue(change): a widget change run on the receiver's thread.
// While no receiver is registered both are dropped (and return false). What
// is already on its way when the receiver goes is dropped by Qt with it: the
// receiver is the context of every event and call, so nothing ever reaches a
// deleted object. Safe to use from any thread.

#include <QEvent>
#include <QObject>
#include <QVariant>

#include <functional>
#include <mutex>
#include <utility>

// A custom event with its data. Receivers read the data with
// ZEvent::payloadOf<T>(event).
class ZembricaEvent : public QEvent
{
public:
    ZembricaEvent(int number, QVariant payload);
    const QVariant &payload() const { return payload_; }

private:
    QVariant payload_;
};

namespace ZEvent {
// The payload of a custom event; a value-initialised T when the event
// carries none of that type.
template <typename T>
T payloadOf(const QEvent *event)
{
    const auto *custom = dynamic_cast<const ZembricaEvent *>(event);
    if (!custom || custom->payload().userType() != qMetaTypeId<T>())
        return T();
    return custom->payload().value<T>();
}
} // namespace ZEvent

class EventTarget
{
public:
    void set(QObject *receiver);
    // Clears the target, but only if it is still the given receiver; true
    // when it was.
    bool clear(QObject *receiver);
    bool exists() const;

    bool post(int eventNumber) const { return postVariant(eventNumber, QVariant()); }
    template <typename Payload>
    bool post(int eventNumber, Payload payload) const
    {
        return postVariant(eventNumber, QVariant::fromValue(std::move(payload)));
    }

    // Runs change(receiver) on the receiver's thread if the receiver is
    // still there by then and is a Hooks.
    template <typename Hooks>
    bool queue(std::function<void(Hooks &)> change) const
    {
        return queueCall([change = std::move(change)](QObject *receiver) {
            if (auto *hooks = dynamic_cast<Hooks *>(receiver))
                change(*hooks);
        });
    }

private:
    bool postVariant(int eventNumber, QVariant payload) const;
    bool queueCall(std::function<void(QObject *)> call) const;

    mutable std::mutex mutex_;
    QObject *receiver_ = nullptr;
};
