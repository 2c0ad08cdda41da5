/*
 * Moves UDP datagrams between a client and a server through two lanes, one per direction. The
 * relay thread sleeps in run() until a socket is readable or a held datagram is due. Then
 * receive() decides each new datagram's fate and queues the survivors by due time, and
 * forwardDue() sends those whose time has come. While that thread runs, the mutex guards the
 * lanes, which the setters and counts() reach from other threads.
 */
#include "impairmentrelay.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

int udpSocket(int port)
{
    // Non-blocking, because receive() reads until recvfrom() fails; on a blocking socket that last
    // read would hang the relay thread.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A burst of a fast sender must not be lost in the relay's own buffers.
    const int bufferBytes = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes));
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameAddress(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
} // namespace

// All state of one direction. Counts, the random source and the indexes carry on over a stop() and
// a new start().
struct ImpairmentRelay::Lane {
    struct Held {
        Clock::time_point due;
        long long index = 0;
        std::vector<char> bytes;
        // The earliest due first; equal times keep their arrival order.
        bool operator<(const Held &other) const
        {
            // priority_queue puts its largest element on top, so the comparison is turned round:
            // of two datagrams due at 5 ms and 10 ms, the later one is the smaller, and the 5 ms
            // one comes out first.
            return due != other.due ? due > other.due : index > other.index;
        }
    };

    explicit Lane(std::uint32_t seed) : random(seed) {}

    Impairment impairment;
    std::set<long long> dropped;
    std::mt19937 random;
    Counts counts;
    // Numbers only the datagrams that get queued, so it falls behind counts.received as soon as
    // one is dropped on arrival.
    long long nextIndex = 0;
    long long highestForwarded = -1;
    Clock::time_point lastDue;
    std::priority_queue<Held> held;
    int socket = -1;       // the relay's socket the lane sends from
    sockaddr_in to{};      // where it sends
    bool hasDestination = false;
};

ImpairmentRelay::ImpairmentRelay(std::uint32_t seed)
{
    // One stream per direction: what one direction carries never shifts the
    // other's decisions.
    lanes_[ToServer] = std::make_unique<Lane>(seed * 2u + 1u);
    // Seed 7 gives the lanes 15 and 16, and seed 8 gives 17 and 18, so neighbouring seeds share no
    // stream.
    lanes_[ToClient] = std::make_unique<Lane>(seed * 2u + 2u);
}

ImpairmentRelay::~ImpairmentRelay()
{
    // The thread must be joined before its member is destroyed, since destroying a joinable
    // std::thread ends the program.
    stop();
}

bool ImpairmentRelay::start(int serverPort)
{
    if (thread_.joinable())
        return false;
    clientSide_ = udpSocket(0);
    serverSide_ = udpSocket(0);
    if (clientSide_ < 0 || serverSide_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No thread runs yet, so this only closes the descriptors that were opened; those still at
        // -1 are skipped.
        stop();
        return false;
    }
    sockaddr_in bound;
    socklen_t length = sizeof(bound);
    ::getsockname(clientSide_, reinterpret_cast<sockaddr *>(&bound), &length);
    // Port 0 let the system choose, so the real number has to be read back from the socket.
    port_ = ntohs(bound.sin_port);

    lanes_[ToServer]->socket = serverSide_;
    lanes_[ToServer]->to = loopback(serverPort);
    lanes_[ToServer]->hasDestination = true;
    lanes_[ToClient]->socket = clientSide_;
    // Must be reset before the thread starts, or run() would return at once after an earlier
    // stop().
    stopping_ = false;
    thread_ = std::thread(&ImpairmentRelay::run, this);
    return true;
}

void ImpairmentRelay::stop()
{
    if (thread_.joinable()) {
        stopping_ = true;
        const char wake = 0;
        // The byte makes the pipe readable and ends the ppoll() at once, instead of after up to
        // 100 ms. The flag is set first, so the woken loop sees it.
        [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &wake, 1);
        thread_.join();
    }
    // Closed only after the join, as the thread polls and sends on these descriptors until it
    // ends.
    for (int *fd : {&clientSide_, &serverSide_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Replaces the lane's earlier set. The numbers are matched against its received count, so {0, 2}
// drops the first and third datagrams, and numbers already passed have no effect.
void ImpairmentRelay::dropDatagrams(Direction direction, const std::set<long long> &numbers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int lane : {ToServer, ToClient}) {
        if (direction == Both || direction == lane)
            lanes_[lane]->dropped = numbers;
    }
}

void ImpairmentRelay::setImpairment(Direction direction, const Impairment &impairment)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int lane : {ToServer, ToClient}) {
        if (direction == Both || direction == lane)
            lanes_[lane]->impairment = impairment;
    }
}

ImpairmentRelay::Counts ImpairmentRelay::counts(Direction direction) const
{
    // One lock covers both lanes, so the sum for Both shows a single moment. Received exceeds
    // dropped plus forwarded by the number still held.
    std::lock_guard<std::mutex> lock(mutex_);
    if (direction != Both)
        return lanes_[direction]->counts;
    Counts sum = lanes_[ToServer]->counts;
    const Counts &other = lanes_[ToClient]->counts;
    sum.received += other.received;
    sum.dropped += other.dropped;
    sum.forwarded += other.forwarded;
    sum.overtaken += other.overtaken;
    return sum;
}

void ImpairmentRelay::run()
{
    while (!stopping_) {
        const Clock::time_point due = nextDue();
        const Clock::time_point now = Clock::now();
        // Wake for the next datagram due, and at least every 100 ms.
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now);
        // A datagram due in 30 ms gives a 30 ms sleep, an overdue one gives 0, and max() from
        // empty queues is cut to 100 ms.
        wait = std::clamp(wait, std::chrono::nanoseconds(0), std::chrono::nanoseconds(std::chrono::milliseconds(100)));
        timespec timeout;
        timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
        pollfd fds[3] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        ::ppoll(fds, 3, &timeout, nullptr);
        if (fds[0].revents & POLLIN)
            receive(clientSide_, ToServer);
        if (fds[1].revents & POLLIN)
            receive(serverSide_, ToClient);
        // Runs after the reads, so a datagram without delay can leave in the same pass that took
        // it in.
        forwardDue();
    }
}

void ImpairmentRelay::receive(int socket, Direction direction)
{
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::vector<char> buffer(65536);
    for (;;) {
        sockaddr_in from;
        socklen_t length = sizeof(from);
        const ssize_t size = ::recvfrom(socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from),
                                        &length);
        if (size < 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        Lane &lane = *lanes_[direction];
        // Strangers are skipped before the count, so they neither use up a scripted number nor
        // shift the random draws.
        if (direction == ToClient && !sameAddress(from, lanes_[ToServer]->to))
            continue; // only the server answers the client
        if (direction == ToServer) {
            // The client is whoever talks to the relay: replies go back there.
            Lane &back = *lanes_[ToClient];
            back.to = from;
            back.hasDestination = true;
        }
        // Tested before the increment, which is what makes the first datagram number 0.
        const bool scripted = lane.dropped.count(lane.counts.received) > 0;
        ++lane.counts.received;
        // Both draws are made for every datagram, so a datagram's fate
        // depends only on the seed and its place in the lane.
        const bool lost = std::uniform_real_distribution<double>(0.0, 1.0)(lane.random) < lane.impairment.lossRate;
        const long long jitterUs = lane.impairment.jitter.count() > 0
            ? std::uniform_int_distribution<long long>(0, lane.impairment.jitter.count())(lane.random)
            : 0;
        // The client lane has no destination until a client has sent something.
        if (lost || scripted || silent_ || !lane.hasDestination) {
            ++lane.counts.dropped;
            continue;
        }
        Clock::time_point due = Clock::now() + lane.impairment.delay + std::chrono::microseconds(jitterUs);
        if (!lane.impairment.reorder)
            due = std::max(due, lane.lastDue);
        // Without reorder, a datagram due at 107 ms behind one due at 115 ms is raised to 115 ms,
        // and its higher index keeps it second.
        lane.lastDue = due;
        lane.held.push({due, lane.nextIndex++, std::vector<char>(buffer.data(), buffer.data() + size)});
    }
}

void ImpairmentRelay::forwardDue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Lane> &lane : lanes_) {
        while (!lane->held.empty() && lane->held.top().due <= now) {
            const Lane::Held &next = lane->held.top();
            // Datagrams already held when silence begins are dropped here as they fall due. A
            // failed send counts as dropped too and is not retried.
            const ssize_t sent = silent_ ? -1
                                         : ::sendto(lane->socket, next.bytes.data(), next.bytes.size(), 0,
                                                    reinterpret_cast<const sockaddr *>(&lane->to), sizeof(lane->to));
            if (sent < 0) {
                ++lane->counts.dropped;
            } else {
                ++lane->counts.forwarded;
                // If indexes leave as 1, 0, 2, only 0 counts as overtaken, and the highest stays
                // at 1 until 2 goes out.
                if (next.index < lane->highestForwarded)
                    ++lane->counts.overtaken;
                else
                    lane->highestForwarded = next.index;
            }
            // Popped last, because next refers to the element inside the queue.
            lane->held.pop();
        }
    }
}

std::chrono::steady_clock::time_point ImpairmentRelay::nextDue() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Clock::time_point due = Clock::time_point::max();
    for (const std::unique_ptr<Lane> &lane : lanes_) {
        if (!lane->held.empty())
            due = std::min(due, lane->held.top().due);
    }
    return due;
}
