#pragma once

// The client's one connection to the conference server: the UDT socket, the
// connect, receive and sender threads, and the queue every outgoing message
// waits in. The session (Zembrica) is its façade: it resolves and connects,
// reads and dispatches, frames the messages and tells the windows; this
// class owns the state, the threads and the socket's writing and closing.
//
// States, and the only transitions between them (made under the lock, by
// moveTo alone):
//
//   Idle        no socket, no thread running. login: -> Connecting.
//   Connecting  the connect thread resolves and connects; a login does
//               nothing. connected(): -> Connected; connectFailed(): -> Idle;
//               close(): -> Closing.
//   Connected   the receive thread reads and dispatches, the sender thread
//               writes the queue; a login re-sends only the login record.
//               A failed read or write, lost framing, a server silent past
//               its keep-alives or a full control queue: -> Lost;
//               close(): -> Closing.
//   Lost        reported once (the lost hook); the socket closes and the
//               threads end; a login does nothing until, 2 s after the loss
//               and with both threads ended, -> Idle. close(): -> Closing.
//   Closing     the sender writes what is queued (pictures dropped) for at
//               most kFlushTime, closes the socket, and the reader ends
//               quietly; once the connection's threads have ended: -> Idle.
//
// Threads: login, send, close, state and the statistics are safe from any
// thread and never wait for the network: sending only queues. The sender
// hands UDT pictures and bulk data only while it holds less than the path
// carries in under a second (UdtBacklog): what waits beyond that waits in
// the queue, voice first. The socket is
// written and closed by the sender thread alone, so it is never closed
// under a send. Thread handles are swapped out under the lock and joined
// outside it; the handles of a finished connection are joined by the next
// login, by waitUntilIdle and by the destructor.

#include "sendqueue.h"

class UdtBacklog;

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Connection
{
public:
    enum class State { Idle, Connecting, Connected, Lost, Closing };

    // After a loss a new connection waits this long, at least.
    static constexpr std::chrono::seconds kLostGrace{2};
    // How long a closing connection goes on writing its queue.
    static constexpr std::chrono::milliseconds kFlushTime{1500};
    // How long one UDT send waits for room before the sender looks again
    // whether it should go on.
    static constexpr int kSendTimeoutMs = 100;
    // How long one UDT receive waits for data before it returns, so that
    // the reader can see whether the server has gone silent.
    static constexpr int kReceiveTimeoutMs = 1000;

    struct Hooks {
        // The connect thread's attempt; it ends with connected() or connectFailed().
        std::function<void()> connect;
        // The receive thread: reads socket() and dispatches until the
        // stream ends (then lose(), which is quiet when closing).
        std::function<void()> receive;
        // Connected -> Lost, once per connection; never at a close.
        std::function<void()> lost;
        // A video frame of that message type was dropped from the queue.
        std::function<void(std::uint8_t type)> videoDropped;
    };

    explicit Connection(Hooks hooks, SendQueue::Limits limits = SendQueue::Limits());
    // Closes and waits for the threads.
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    enum class Login {
        Started,   // Idle -> Connecting: the connect thread runs
        Connected, // already connected: the caller re-sends the login record
        Busy,      // an attempt is under way, or the last connection is still ending
    };
    Login login();

    // From the connect thread: the socket is connected. The login record
    // goes first in the new queue; the receive and sender threads start.
    // False when the connection was closed meanwhile (the socket is closed).
    bool connected(int socket, std::vector<char> loginFrame);
    // From the connect thread: the attempt failed. True when it is to be
    // reported (false when the connection was closed meanwhile).
    bool connectFailed();
    // From the receive thread: the stream ended or its framing was lost.
    // Reports a loss unless the connection is closing.
    void lose();

    // Queues one framed message whole. The size when it was queued; 0 when
    // not connected, or when the message, a video frame, was dropped.
    int send(const char *data, int size);
    // True once after a frame of that video type was dropped: the stream's
    // next frame should be a key frame.
    bool takeKeyFrameRequest(std::uint8_t type);
    // Bytes of control messages waiting to be written.
    std::size_t controlBacklogBytes() const;

    // Asks the connection to close; returns at once.
    void close();
    // Waits until the connection is Idle and its threads are joined; false
    // when the time ran out first.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    State state() const;
    static const char *stateName(State state);
    // The connected socket, for the reader (0 before the first connection).
    int socket() const;

private:
    static bool isLegal(State from, State to);
    // The one place the state changes. Called with mutex_ held.
    void moveTo(State next);
    // Idle once a closing or lost connection has no thread left. mutex_ held.
    void settleIfEnded();
    std::vector<std::thread> takeThreads();
    void senderLoop(int socket);
    // The sender's view of UDT's send buffer.
    struct UdtSendBuffer {
        int socket = 0;
        std::int64_t capacity = 0; // bytes, as UDT counts them (whole segments)
        int segmentSize = 1024;
    };
    // Returns once UDT holds less than the path carries lately (true), the
    // next frame is voice or a short control message (false), or the
    // connection is no longer Connected.
    bool waitForRoomInUdt(const UdtSendBuffer &buffer, UdtBacklog &backlog);
    bool sendWhole(int socket, const std::vector<char> &frame);
    bool keepsSending();
    void receiveLoop();

    const Hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    // Counts the logins that started a connect thread: a thread acts only
    // on its own attempt.
    std::uint64_t attempt_ = 0;
    int socket_ = 0;
    SendQueue queue_;
    bool receiving_ = false;
    bool sending_ = false;
    bool graceOver_ = true;
    std::chrono::steady_clock::time_point lostAt_;
    std::chrono::steady_clock::time_point flushUntil_;
    std::thread connectThread_;
    std::thread receiveThread_;
    std::thread senderThread_;
};
