#pragma once

#include "reconnectschedule.h"

#include <QObject>

#include <functional>

class QLabel;
class QString;
class QTimer;

// The meeting window's side of a lost connection. It owns the reconnection
// schedule, the wait before the next login, the wait (8 s after the server
// took the client back) before the streams the user watched and heard are
// selected again, and the status bar's connection text ("已连接" or
// "未连接"). The connection itself, the login and entering the same room
// again are the session's, reached through the functions it is given.
//
// Threads: GUI thread only. The session's loss and reconnection reach it
// as the window's events, which the window hands on; its timers are its
// children, so the window's shutdown stops them with its own.
class ReconnectionController : public QObject
{
    Q_OBJECT

public:
    // What the controller asks of the session (all on the GUI thread).
    struct Session {
        // A line in the meeting's notices.
        std::function<void(const QString &)> notice;
        std::function<bool()> connected;
        // The lost connection's threads are still ending.
        std::function<bool()> ending;
        // The new login with the last login's server and name, the current
        // password and role; the user list is emptied first.
        std::function<void()> logInAgain;
        // Asks again for the streams the user watched and heard.
        std::function<void()> restoreStreams;
    };

    // The label is the status bar's connection label; the window owns it
    // and this controller.
    ReconnectionController(QLabel &connectionLabel, Session session, QObject *parent);

    // The connection was lost: the notice and the label, then the wait
    // before the next login.
    void connectionLost();
    // The wait is over: the new login with the same name, password and role
    // (or a short wait more while the lost connection's threads end).
    void startLogin();
    // The server took the client back: the label, then the wait before the
    // streams are selected again.
    void reconnected();
    // The streams the user watched and heard are selected again.
    void restoreStreams();
    // The label says whether the session is connected now.
    void showConnectionState();
    // The window's shutdown: nothing is started any more.
    void stop();

    ReconnectSchedule::State state() const { return schedule_.state(); }
    // The wait before the next login.
    QTimer *loginTimer() const { return loginTimer_; }

private:
    QLabel &connectionLabel_;
    const Session session_;
    ReconnectSchedule schedule_;
    QTimer *const loginTimer_;
    QTimer *const restoreTimer_;
    bool stopped_ = false;
};
