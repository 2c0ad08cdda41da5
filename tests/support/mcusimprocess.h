#pragma once

// Runs the simulated conference server (tools/mcusim) in its own process for
// a test. UDT's start-up and clean-up are process-wide, so the server never
// shares the test's process.
//
//   McuSimProcess server;
//   ASSERT_TRUE(server.start("user alice pw\nroom 1 大厅\n"));   // config text
//   zembrica->interfaceSetEnv("127.0.0.1", server.portText(), "alice", "pw", "0");
//   ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom, 1));
//   server.command("chat 李四 你好");          // an action run at once
//   server.sendFrame(Wire::Chat, payload);    // any frame, to every connection
//
// The configuration and script use the statements described in
// tools/mcusim/simconfig.h (users, rooms, limit, assign, keepalive, fault
// triggers such as "on type 18 drop"); with no configuration the server
// offers its demo accounts. Every frame the server receives is recorded;
// frames() reads them back (login passwords are recorded as zeros, the
// passwords of documents as empty values). The
// process is killed when the object is destroyed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

class McuSimProcess
{
public:
    struct Frame {
        long long ms = 0;   // since the server started
        int connection = 0; // the server's connection id, from 1
        int type = 0;
        int totalLength = 0;
        QByteArray payload;
    };
    struct Event {
        long long ms = 0;
        int connection = 0;
        QString what; // "connect", "disconnect" or "bad MARKER TOTAL"
    };

    McuSimProcess();
    ~McuSimProcess();
    McuSimProcess(const McuSimProcess &) = delete;
    McuSimProcess &operator=(const McuSimProcess &) = delete;

    // Starts the server on 127.0.0.1 and waits for its port: an ephemeral one
    // unless a port is given (tests point the login dialog at it with
    // LoginDialog::setServerPort). An empty config means the demo
    // configuration. False (with the reason in errorText()) when it does not
    // come up.
    bool start(const QString &config = QString(), const QString &script = QString(), int port = 0);
    // Options for the next start (for example "--files" DIR).
    void setExtraArguments(const QStringList &arguments) { extraArguments_ = arguments; }
    // The loopback address the next start serves on (127.0.0.1 unless set):
    // a program that always dials port 7300 meets only this server there.
    void setAddress(const QString &loopbackAddress) { address_ = loopbackAddress; }
    // Kills the server: its clients find their connection gone (after UDT's
    // time-out: nothing is said to them).
    void stop();
    // Starts it again on the same port with the same configuration and
    // script, as a server that was restarted; what it remembered (logins,
    // changed passwords) is gone and its record starts anew.
    bool restart();

    int port() const { return port_; }
    QString portText() const { return QString::number(port_); }
    QString errorText() const { return error_; }
    static QString programPath();

    // Runs one action line at once ("drop", "keepalive", "chat NAME TEXT",
    // "send TYPE HEX", "oversize", "bad-marker", ...), aimed at every
    // connection, or at one with a leading "@ID".
    void command(const QString &line);
    void sendFrame(int type, const QByteArray &payload, int connection = 0);

    // What the server received so far, in order.
    std::vector<Frame> frames() const;
    std::vector<Frame> frames(int type) const;
    std::vector<Event> events() const;
    // Frames the server sent to participants without a connection ("online"
    // and "join"); connection is the participant's id, payload what it got.
    std::vector<Frame> delivered(int type) const;
    // Waits (processing Qt events) until at least count frames of the type arrived.
    bool waitForFrames(int type, int count = 1,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    bool waitForEvent(const QString &what, int count = 1,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;

    // The server's standard output so far (one line per connection change and login).
    QString output();

private:
    void readRecord() const;

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString address_;
    QString config_;
    QString script_;
    QStringList extraArguments_;
    QString error_;
    QByteArray output_;
    // What the record file held so far, parsed once.
    mutable qint64 recordOffset_ = 0;
    mutable std::vector<Frame> received_;
    mutable std::vector<Frame> delivered_;
    mutable std::vector<Event> events_;
};
