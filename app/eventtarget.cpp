#include "eventtarget.h"

#include "customevents.h"

#include "threadhandoff.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
void registerOnce()
{
    static const bool registered = [] {
        ZEvent::registerPayloadTypes();
        return true;
    }();
    (void)registered;
}
} // namespace

ZembricaEvent::ZembricaEvent(int number, QVariant payload)
    : QEvent(static_cast<QEvent::Type>(number)), payload_(std::move(payload))
{
    registerOnce();
}

void EventTarget::set(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = receiver;
}

bool EventTarget::clear(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ != receiver || !receiver)
        return false;
    receiver_ = nullptr;
    return true;
}

bool EventTarget::exists() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

bool EventTarget::postVariant(int eventNumber, QVariant payload) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiver_)
        return false;
    // Holding the lock keeps the receiver alive until the event is queued
    // (clear() waits for it); Qt drops the queued calls of an object that is
    // deleted afterwards. The event itself is made and delivered on the
    // receiver's thread, in the order of everything else queued to it.
    QObject *receiver = receiver_;
    ThreadHandoff::queue([&] {
        QMetaObject::invokeMethod(
            receiver,
            [receiver, eventNumber, payload = std::move(payload)]() mutable {
                ThreadHandoff::acquire();
                ZembricaEvent event(eventNumber, std::move(payload));
                QCoreApplication::sendEvent(receiver, &event);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool EventTarget::queueCall(std::function<void(QObject *)> call) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiver_)
        return false;
    // The receiver is the call's context: Qt discards the call if the
    // receiver is deleted before it runs, so the pointer is valid in it.
    QObject *receiver = receiver_;
    ThreadHandoff::queue([&] {
        QMetaObject::invokeMethod(
            receiver,
            [receiver, call = std::move(call)] {
                ThreadHandoff::acquire();
                call(receiver);
            },
            Qt::QueuedConnection);
    });
    return true;
}
