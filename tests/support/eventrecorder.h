#pragma once

// A stand-in window that keeps the numbers of the custom events posted to it
// and the notice lines they carry (register it as zembrica->loginDialog, or
// use StubSessionWindow for the main window). Read it on the GUI thread, e.g.
// inside waitFor().

#include <QObject>
#include <QStringList>

#include <vector>

class EventRecorder : public QObject
{
public:
    bool event(QEvent *event) override;

    const std::vector<int> &received() const { return received_; }
    int count(int eventType) const;
    bool has(int eventType) const { return count(eventType) > 0; }
    // Waits (processing events) until the event arrived count times.
    bool waitForEvent(int eventType, int count = 1, int timeoutMs = 10000) const;
    // The notice lines of the events 1103 received since the last call.
    QStringList takeNotices();

private:
    std::vector<int> received_;
    QStringList notices_;
};
