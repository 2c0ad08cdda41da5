#pragma once

// What the peer programs of the end-to-end tests (a participant in a
// process of its own) share: entering room 1 once the server's room list
// has come, and the command lines read from standard input, one at a time
// (the application quits when the input ends: the test closed it).
//
//   PeerRoomEntry entry([&] { zembrica->publishMainWindow(&window); });
//   PeerInput input(app, [&](const QByteArray &line) { ... });

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "zembrica.h"

#include <functional>
#include <unistd.h>

class PeerRoomEntry : public QObject
{
public:
    explicit PeerRoomEntry(std::function<void()> entered)
    {
        connect(&poll_, &QTimer::timeout, this, [this, entered = std::move(entered)] {
            if (zembrica->roomListSnapshot().empty())
                return;
            poll_.stop();
            zembrica->sendSelRoomID(1);
            entered();
        });
        poll_.start(20);
    }

private:
    QTimer poll_;
};

class PeerInput : public QObject
{
public:
    PeerInput(QCoreApplication &app, std::function<void(const QByteArray &line)> onLine)
        : notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this, &app, onLine = std::move(onLine)] {
            char buffer[4096];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (count <= 0) {
                notifier_.setEnabled(false);
                app.quit();
                return;
            }
            pending_.append(buffer, static_cast<int>(count));
            int end;
            while ((end = pending_.indexOf('\n')) >= 0) {
                const QByteArray line = pending_.left(end).trimmed();
                pending_.remove(0, end + 1);
                onLine(line);
            }
        });
    }

private:
    QSocketNotifier notifier_;
    QByteArray pending_;
};
