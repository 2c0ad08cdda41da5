#pragma once

#include <QObject>

#include <mutex>

// A window that worker threads post custom events to. The window registers
// itself when it is ready and unregisters in its destructor; a post made
// while no window is registered is dropped, so no event ever reaches a
// deleted object. Safe to use from any thread.
class EventTarget
{
public:
    void set(QObject *receiver);
    // Clears the target, but only if it is still the given receiver.
    void clear(QObject *receiver);
    bool exists() const;
    QObject *get() const;

    // Posts a plain QEvent of that number; returns false when there is no target.
    bool post(int eventType) const;

private:
    mutable std::mutex mutex_;
    QObject *receiver_ = nullptr;
};
