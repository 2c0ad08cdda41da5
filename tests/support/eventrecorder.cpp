#include "eventrecorder.h"

#include "waitfor.h"

#include <QEvent>

#include <algorithm>

bool EventRecorder::event(QEvent *event)
{
    if (event->type() >= QEvent::User) {
        received_.push_back(event->type());
        return true;
    }
    return QObject::event(event);
}

int EventRecorder::count(int eventType) const
{
    return static_cast<int>(std::count(received_.begin(), received_.end(), eventType));
}

bool EventRecorder::waitForEvent(int eventType, int wanted, int timeoutMs) const
{
    return waitFor([&] { return count(eventType) >= wanted; }, std::chrono::milliseconds(timeoutMs));
}
