#include "connection.h"

#include "udtbacklog.h"
#include "udtlibrary.h"
#include "wire.h"

#include <udt/udt.h>

#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

Connection::Connection(Hooks hooks, SendQueue::Limits limits)
    : hooks_(std::move(hooks))
    , queue_(limits)
{
}

Connection::~Connection()
{
    close();
    while (!waitUntilIdle(std::chrono::hours(1))) {
    }
}

const char *Connection::stateName(State state)
{
    switch (state) {
    case State::Idle:
        return "idle";
    case State::Connecting:
        return "connecting";
    case State::Connected:
        return "connected";
    case State::Lost:
        return "lost";
    case State::Closing:
        return "closing";
    }
    return "?";
}

bool Connection::isLegal(State from, State to)
{
    switch (from) {
    case State::Idle:
        return to == State::Connecting;
    case State::Connecting:
        return to == State::Connected || to == State::Idle || to == State::Closing;
    case State::Connected:
        return to == State::Lost || to == State::Closing;
    case State::Lost:
        return to == State::Idle || to == State::Closing;
    case State::Closing:
        return to == State::Idle;
    }
    return false;
}

void Connection::moveTo(State next)
{
    if (!isLegal(state_, next)) {
        std::fprintf(stderr, "connection: no way from %s to %s\n", stateName(state_), stateName(next));
        return;
    }
    state_ = next;
    switch (next) {
    case State::Lost:
        lostAt_ = Clock::now();
        break;
    case State::Closing:
        flushUntil_ = Clock::now() + kFlushTime;
        queue_.dropVideo();
        break;
    case State::Idle:
        queue_.clear();
        break;
    case State::Connecting:
    case State::Connected:
        break;
    }
    changed_.notify_all();
}

void Connection::settleIfEnded()
{
    if (receiving_ || sending_)
        return;
    if (state_ == State::Closing || state_ == State::Lost)
        moveTo(State::Idle);
}

std::vector<std::thread> Connection::takeThreads()
{
    std::vector<std::thread> threads;
    for (std::thread *slot : {&connectThread_, &receiveThread_, &senderThread_}) {
        if (slot->joinable())
            threads.push_back(std::move(*slot));
    }
    return threads;
}

namespace {
void joinAll(std::vector<std::thread> &threads)
{
    for (std::thread &thread : threads) {
        // Never the caller itself: a connection's threads do not log in or wait.
        if (thread.get_id() != std::this_thread::get_id())
            thread.join();
        else
            thread.detach();
    }
}
} // namespace

Connection::Login Connection::login()
{
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Connected)
            return Login::Connected;
        if (state_ != State::Idle)
            return Login::Busy;
        // The last connection's threads have made their last move already,
        // but for the end of a connect thread that reported its failure:
        // it is joined below, and touches only its own attempt.
        finished = takeThreads();
        moveTo(State::Connecting);
        const std::uint64_t attempt = ++attempt_;
        connectThread_ = std::thread([this, attempt] {
            UdtLibrary::start();
            hooks_.connect();
            // An attempt that reported nothing has failed. One that reported
            // may end after the next login began: that one is not its own.
            std::lock_guard<std::mutex> lock(mutex_);
            if (attempt_ == attempt && state_ == State::Connecting)
                moveTo(State::Idle);
        });
    }
    joinAll(finished);
    return Login::Started;
}

bool Connection::connected(int socket, std::vector<char> loginFrame)
{
    // A send that finds no room gives the sender a moment to look whether
    // the connection is still wanted.
    const int timeoutMs = kSendTimeoutMs;
    UDT::setsockopt(socket, 0, UDT_SNDTIMEO, &timeoutMs, sizeof(timeoutMs));
    // A receive returns now and then without data: the reader looks
    // whether the server is still there.
    const int receiveTimeoutMs = kReceiveTimeoutMs;
    UDT::setsockopt(socket, 0, UDT_RCVTIMEO, &receiveTimeoutMs, sizeof(receiveTimeoutMs));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Connecting) {
            moveTo(State::Connected);
            socket_ = socket;
            queue_.clear();
            queue_.push(std::move(loginFrame), Clock::now());
            receiving_ = true;
            sending_ = true;
            senderThread_ = std::thread(&Connection::senderLoop, this, socket);
            receiveThread_ = std::thread(&Connection::receiveLoop, this);
            return true;
        }
    }
    // Closed while connecting: the socket was never anybody else's.
    UDT::close(socket);
    std::lock_guard<std::mutex> lock(mutex_);
    settleIfEnded();
    return false;
}

bool Connection::connectFailed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Connecting) {
        moveTo(State::Idle);
        return true;
    }
    settleIfEnded();
    return false;
}

void Connection::lose()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected)
            return;
        moveTo(State::Lost);
    }
    if (hooks_.lost)
        hooks_.lost();
}

int Connection::send(const char *data, int size)
{
    if (!data || size < Wire::kHeadSize)
        return 0;
    std::vector<char> frame(data, data + size);
    const auto type = static_cast<std::uint8_t>(frame[8]);
    SendQueue::Result result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Connected)
            return 0;
        result = queue_.push(std::move(frame), Clock::now());
        if (result == SendQueue::Result::ControlOverflow)
            moveTo(State::Lost);
    }
    switch (result) {
    case SendQueue::Result::Queued:
        changed_.notify_all();
        return size;
    case SendQueue::Result::VideoDropped:
        if (hooks_.videoDropped)
            hooks_.videoDropped(type);
        return 0;
    case SendQueue::Result::ControlOverflow:
        std::fprintf(stderr, "send queue full (the server has not read for long): connection given up\n");
        if (hooks_.lost)
            hooks_.lost();
        return 0;
    }
    return 0;
}

bool Connection::takeKeyFrameRequest(std::uint8_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.takeKeyFrameRequest(type);
}

std::size_t Connection::controlBacklogBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.controlBytes();
}

void Connection::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Connecting || state_ == State::Connected || state_ == State::Lost)
        moveTo(State::Closing);
}

bool Connection::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::vector<std::thread> finished;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return state_ == State::Idle; }))
            return false;
        finished = takeThreads();
    }
    joinAll(finished);
    return true;
}

int Connection::socket() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_;
}

Connection::State Connection::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

// ---------------------------------------------------------------------------
// The connection's threads

bool Connection::keepsSending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Connected || (state_ == State::Closing && Clock::now() < flushUntil_);
}

bool Connection::sendWhole(int socket, const std::vector<char> &frame)
{
    const int size = static_cast<int>(frame.size());
    int sent = 0;
    while (sent < size) {
        const int count = UDT::send(socket, frame.data() + sent, size - sent, 0);
        if (count == UDT::ERROR && UDT::getlasterror().getErrorCode() != CUDTException::ETIMEOUT) {
            std::printf("send:error=%s\n", UDT::getlasterror().getErrorMessage());
            return false;
        }
        if (count > 0)
            sent += count;
        else if (!keepsSending())
            return true; // no room, and the connection is ending: the rest is let go
    }
    return true;
}

namespace {
// What UDT holds and what it has had acknowledged, from its counters (in its
// own units: whole segments). False when the socket is gone.
bool sampleBacklog(int socket, std::int64_t capacity, int segmentSize, UdtBacklog &backlog)
{
    UDT::TRACEINFO counters;
    if (UDT::perfmon(socket, &counters, false) == UDT::ERROR)
        return false;
    const std::int64_t firstSends = counters.pktSentTotal - counters.pktRetransTotal;
    backlog.sample(Clock::now(), capacity - counters.byteAvailSndBuf,
                   (firstSends - counters.pktFlightSize) * segmentSize);
    return true;
}

constexpr auto kLookAgain = std::chrono::milliseconds(10);
// Frames are handed to UDT together up to this size.
constexpr std::size_t kBatchBytes = 4096;
} // namespace

bool Connection::waitForRoomInUdt(const UdtSendBuffer &buffer, UdtBacklog &backlog)
{
    // Voice and short control messages are not held back: they are little,
    // and while what UDT holds is stalled behind a hole, what is handed over
    // now is repaired with it.
    const auto promptOrEnd = [this] { return state_ != State::Connected || queue_.nextIsPrompt(); };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != State::Connected)
                return true; // a closing connection writes what it has left
        }
        if (!sampleBacklog(buffer.socket, buffer.capacity, buffer.segmentSize, backlog) || backlog.hasRoom())
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, kLookAgain, promptOrEnd))
            return state_ != State::Connected;
    }
}

void Connection::senderLoop(int socket)
{
    // Nothing is handed to UDT yet: its whole buffer is free.
    UdtSendBuffer buffer;
    buffer.socket = socket;
    UDT::TRACEINFO counters;
    if (UDT::perfmon(socket, &counters, false) != UDT::ERROR)
        buffer.capacity = counters.byteAvailSndBuf;
    int size = sizeof(buffer.segmentSize);
    UDT::getsockopt(socket, 0, UDT_MSS, &buffer.segmentSize, &size);
    UdtBacklog backlog;
    for (;;) {
        const bool roomInUdt = waitForRoomInUdt(buffer, backlog);
        std::vector<char> frame;
        std::vector<std::uint8_t> dropped;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || state_ != State::Connected; });
            if (state_ == State::Lost || state_ == State::Idle)
                break;
            if (state_ == State::Closing && (queue_.empty() || Clock::now() >= flushUntil_))
                break;
            dropped = queue_.dropStaleVideo(Clock::now());
            // Small frames (voice above all) share UDT's segments: each send
            // of UDT's starts segments of its own.
            while (!queue_.empty() && frame.size() < kBatchBytes && (roomInUdt || queue_.nextIsPrompt())) {
                std::vector<char> next = queue_.pop();
                frame.insert(frame.end(), next.begin(), next.end());
            }
        }
        if (hooks_.videoDropped) {
            for (const std::uint8_t type : dropped)
                hooks_.videoDropped(type);
        }
        if (frame.empty())
            continue;
        if (!sendWhole(socket, frame)) {
            // A message cut short would desynchronise the server's reader.
            lose();
            break;
        }
    }
    // The reader's recv fails once the socket is closed: it ends too.
    UDT::close(socket);
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ = false;
    settleIfEnded();
}

void Connection::receiveLoop()
{
    hooks_.receive();
    // A reader that ended without saying why has lost the stream.
    lose();
    std::unique_lock<std::mutex> lock(mutex_);
    // Until the grace period is over a new login does not start another
    // connection; a close ends it at once.
    if (state_ == State::Lost)
        changed_.wait_until(lock, lostAt_ + kLostGrace, [this] { return state_ != State::Lost; });
    receiving_ = false;
    settleIfEnded();
}
