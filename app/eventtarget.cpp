#include "eventtarget.h"

#include <QCoreApplication>
#include <QEvent>

void EventTarget::set(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = receiver;
}

void EventTarget::clear(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ == receiver)
        receiver_ = nullptr;
}

bool EventTarget::exists() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

QObject *EventTarget::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_;
}

bool EventTarget::post(int eventType) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiver_)
        return false;
    // Holding the lock keeps the receiver alive until the post is queued;
    // Qt drops queued events of an object that is deleted afterwards.
    QCoreApplication::postEvent(receiver_, new QEvent(static_cast<QEvent::Type>(eventType)));
    return true;
}
