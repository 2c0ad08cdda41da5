/*
 * Custom events posted to the recorder are logged by number and consumed, while the rest go on to
 * QObject; the counts and waits read that log.
 */
#include "eventrecorder.h"

#include "eventtarget.h"
#include "waitfor.h"
#include "customevents.h"

#include <QEvent>

#include <algorithm>
#include <utility>

bool EventRecorder::event(QEvent *event)
{
    if (event->type() >= QEvent::User) {
        received_.push_back(event->type());
        if (static_cast<int>(event->type()) == ZEvent::NoticeWaiting)
            notices_ << ZEvent::payloadOf<ZEvent::NoticeLine>(event).text;
        return true;
    }
    return QObject::event(event);
}

int EventRecorder::count(int eventType) const
{
    return static_cast<int>(std::count(received_.begin(), received_.end(), eventType));
}

// The log is never cleared, so events that arrived before the call count towards wanted too.
bool EventRecorder::waitForEvent(int eventType, int wanted, int timeoutMs) const
{
    return waitFor([&] { return count(eventType) >= wanted; }, std::chrono::milliseconds(timeoutMs));
}

QStringList EventRecorder::takeNotices()
{
    return std::exchange(notices_, QStringList());
}
