// The session's UDT congestion control on its own: the clean-path rate on
// the loopback, and a camera-like stream (3,500-byte messages 25 times a
// second) through the tests' impairment relay, with the control the session
// uses ("session") beside a plain fixed-rate control ("fixed"), which is how
// the session's control behaved before it learnt to resend a packet that
// holds the acknowledgement back.
//
//   udtbench [--seconds S] [--rate-seconds S] [--seed N] [--path K] [--dead-peer]
//
// For each path: the messages delivered, the longest gap between two
// deliveries, the time spent in gaps over 2 s ("frozen") and the share of
// datagrams to the receiver that were overtaken. One run is one draw of the
// relay's chances: run several seeds for a distribution. --path K runs only
// the K-th impaired path (from 1) and skips the clean-path rate;
// --dead-peer adds how long the sender takes to notice a path gone silent.
//
// Both ends run in this process over 127.0.0.1; the receiver is a bare UDT
// socket with the library's own control, as the server's is.
#include "impairmentrelay.h"
#include "udpblast.h"
#include "udtconnect.h"

#include <udt/udt.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The session's control as it was: a fixed rate and nothing else.
class FixedRateOnly : public CCC
{
public:
    FixedRateOnly()
    {
        m_dPktSndPeriod = 1000000.0;
        m_dCWndSize = 83333.0;
    }
    void init() override { m_dPktSndPeriod = (m_iMSS * 8.0) / CUDPBlast::kDefaultRateMbps; }
};

enum class Control { Fixed, Session };

const char *controlName(Control control)
{
    return control == Control::Fixed ? "fixed" : "session";
}

constexpr int kMessageBytes = 3500;
constexpr int kMessagesPerSecond = 25;

struct Path {
    const char *name;
    ImpairmentRelay::Impairment impairment;
    bool direct = false;      // no relay at all
    bool peerStreams = false; // the receiver sends the same stream back
};

// Repeats a UDT transfer of the bytes still to go (it gets how many are done)
// until all size bytes are through; false when it fails.
template <typename Transfer>
bool whole(int size, Transfer transfer)
{
    int done = 0;
    while (done < size) {
        const int count = transfer(done);
        if (count == UDT::ERROR || count <= 0)
            return false;
        done += count;
    }
    return true;
}

bool sendAll(UDTSOCKET socket, const char *data, int size)
{
    return whole(size, [&](int done) { return UDT::send(socket, data + done, size - done, 0); });
}

bool recvAll(UDTSOCKET socket, char *data, int size)
{
    return whole(size, [&](int done) { return UDT::recv(socket, data + done, size - done, 0); });
}

// A listening UDT socket on 127.0.0.1 that accepts one connection.
class Receiver
{
public:
    Receiver()
    {
        listener_ = UDT::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        UDT::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        UDT::listen(listener_, 1);
        int length = sizeof(address);
        UDT::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            sockaddr_in peer;
            int peerLength = sizeof(peer);
            connection_ = UDT::accept(listener_, reinterpret_cast<sockaddr *>(&peer), &peerLength);
            const linger quick{1, 1};
            UDT::setsockopt(connection_, 0, UDT_LINGER, &quick, sizeof(quick));
        });
    }
    ~Receiver()
    {
        UDT::close(listener_); // ends an accept still waiting
        if (accepting_.joinable())
            accepting_.join();
        if (connection_ != UDT::INVALID_SOCK)
            UDT::close(connection_);
    }
    int port() const { return port_; }
    // The accepted connection, once the sender's connect has returned.
    UDTSOCKET accepted()
    {
        if (accepting_.joinable())
            accepting_.join();
        return connection_;
    }

private:
    UDTSOCKET listener_ = UDT::INVALID_SOCK;
    UDTSOCKET connection_ = UDT::INVALID_SOCK;
    int port_ = 0;
    std::thread accepting_;
};

// The client's socket, set up as the session sets up its own.
UDTSOCKET connectSender(Control control, int port)
{
    const UDTSOCKET socket = UDT::socket(AF_INET, SOCK_STREAM, 0);
    if (control == Control::Fixed) {
        CCCFactory<FixedRateOnly> factory;
        UDT::setsockopt(socket, 0, UDT_CC, &factory, sizeof(factory));
    } else {
        CCCFactory<CUDPBlast> factory;
        UDT::setsockopt(socket, 0, UDT_CC, &factory, sizeof(factory));
    }
    const linger quick{1, 1};
    UDT::setsockopt(socket, 0, UDT_LINGER, &quick, sizeof(quick));
    const int segmentSize = 1024;
    UDT::setsockopt(socket, 0, UDT_MSS, &segmentSize, sizeof(segmentSize));
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!connectUdtSocket(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address))) {
        std::fprintf(stderr, "udtbench: could not connect\n");
        UDT::close(socket);
        return UDT::INVALID_SOCK;
    }
    return socket;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Sends 25 messages a second; the numbers of the messages are their first bytes.
void sendStream(UDTSOCKET socket, int count, const std::atomic<bool> *stop = nullptr)
{
    std::vector<char> message(kMessageBytes, 'v');
    const Clock::time_point start = Clock::now();
    for (int number = 0; number < count && !(stop && *stop); ++number) {
        std::this_thread::sleep_until(start + number * std::chrono::microseconds(1000000 / kMessagesPerSecond));
        std::memcpy(message.data(), &number, sizeof(number));
        if (!sendAll(socket, message.data(), kMessageBytes))
            return;
    }
}

struct StreamResult {
    int delivered = 0;
    int expected = 0;
    double longestGapS = 0;
    double frozenS = 0; // the time spent in freezes longer than 2 s
    double overtakenPercent = 0;
};

StreamResult runStream(Control control, const Path &path, int streamSeconds, std::uint32_t seed)
{
    Receiver receiver;
    ImpairmentRelay relay(seed);
    relay.setImpairment(ImpairmentRelay::Both, path.impairment);
    if (!relay.start(receiver.port()))
        return {};
    const UDTSOCKET socket = connectSender(control, relay.port());
    if (socket == UDT::INVALID_SOCK)
        return {};
    const UDTSOCKET accepted = receiver.accepted();
    if (accepted == UDT::INVALID_SOCK)
        return {};

    StreamResult result;
    result.expected = streamSeconds * kMessagesPerSecond;
    // Written by the reading thread, read once it has ended.
    std::vector<Clock::time_point> arrivals;
    std::atomic<int> arrived{0};
    std::atomic<bool> stopBackStream{false};
    std::thread reading([&] {
        std::vector<char> message(kMessageBytes);
        while (arrived < result.expected && recvAll(accepted, message.data(), kMessageBytes)) {
            arrivals.push_back(Clock::now());
            ++arrived;
        }
    });
    std::thread backStream;
    std::thread backReading;
    if (path.peerStreams) {
        backStream = std::thread([&] { sendStream(accepted, result.expected * 4, &stopBackStream); });
        backReading = std::thread([&] {
            std::vector<char> message(kMessageBytes);
            while (recvAll(socket, message.data(), kMessageBytes)) {
            }
        });
    }
    const Clock::time_point start = Clock::now();
    sendStream(socket, result.expected);
    // What is still on the way gets a minute.
    const Clock::time_point giveUp = Clock::now() + 60s;
    while (arrived < result.expected && Clock::now() < giveUp)
        std::this_thread::sleep_for(50ms);
    stopBackStream = true;
    UDT::close(socket);
    UDT::close(accepted);
    reading.join();
    if (backStream.joinable())
        backStream.join();
    if (backReading.joinable())
        backReading.join();
    relay.stop();

    result.delivered = static_cast<int>(arrivals.size());
    Clock::time_point previous = start;
    for (const Clock::time_point &arrival : arrivals) {
        result.longestGapS = std::max(result.longestGapS, seconds(arrival - previous));
        if (seconds(arrival - previous) > 2.0)
            result.frozenS += seconds(arrival - previous);
        previous = arrival;
    }
    if (result.delivered < result.expected)
        result.longestGapS = std::max(result.longestGapS, seconds(giveUp - previous));
    const ImpairmentRelay::Counts toServer = relay.counts(ImpairmentRelay::ToServer);
    if (toServer.forwarded > 0)
        result.overtakenPercent = 100.0 * toServer.overtaken / toServer.forwarded;
    return result;
}

// Bulk data for the given seconds straight over the loopback: Mbit/s of
// payload that reached the receiver.
double cleanRate(Control control, int rateSeconds)
{
    Receiver receiver;
    const UDTSOCKET socket = connectSender(control, receiver.port());
    if (socket == UDT::INVALID_SOCK)
        return 0;
    const UDTSOCKET accepted = receiver.accepted();
    if (accepted == UDT::INVALID_SOCK)
        return 0;
    std::atomic<long long> receivedBytes{0};
    std::thread reading([&] {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const int count = UDT::recv(accepted, buffer.data(), static_cast<int>(buffer.size()), 0);
            if (count == UDT::ERROR || count <= 0)
                return;
            receivedBytes += count;
        }
    });
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        std::vector<char> chunk(1 << 20, 'b');
        while (!stop && sendAll(socket, chunk.data(), static_cast<int>(chunk.size()))) {
        }
    });
    // The first second settles the rate; the next ones are measured.
    std::this_thread::sleep_for(1s);
    const long long before = receivedBytes;
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(rateSeconds));
    const long long after = receivedBytes;
    const double elapsed = seconds(Clock::now() - from);
    stop = true;
    UDT::close(socket);
    UDT::close(accepted);
    writing.join();
    reading.join();
    return (after - before) * 8.0 / elapsed / 1e6;
}

// Seconds from the path going silent until the sender's connection breaks.
double deadPeerSeconds(Control control, std::uint32_t seed)
{
    Receiver receiver;
    ImpairmentRelay relay(seed);
    relay.setImpairment(ImpairmentRelay::Both, {0.10, 100ms});
    if (!relay.start(receiver.port()))
        return -1;
    const UDTSOCKET socket = connectSender(control, relay.port());
    if (socket == UDT::INVALID_SOCK)
        return -1;
    const UDTSOCKET accepted = receiver.accepted();
    if (accepted == UDT::INVALID_SOCK)
        return -1;
    std::thread reading([&] {
        std::vector<char> message(kMessageBytes);
        while (recvAll(accepted, message.data(), kMessageBytes)) {
        }
    });
    std::atomic<bool> stop{false};
    std::thread writing([&] { sendStream(socket, 1000000, &stop); });
    std::this_thread::sleep_for(3s);
    relay.setSilent(true);
    const Clock::time_point silentFrom = Clock::now();
    double noticed = -1;
    while (seconds(Clock::now() - silentFrom) < 300) {
        int state = 0;
        int length = sizeof(state);
        UDT::getsockopt(socket, 0, UDT_STATE, &state, &length);
        if (state == BROKEN || state == CLOSED || state == NONEXIST) {
            noticed = seconds(Clock::now() - silentFrom);
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    stop = true;
    UDT::close(socket);
    UDT::close(accepted);
    writing.join();
    reading.join();
    return noticed;
}

int intOption(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

bool flag(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const int streamSeconds = intOption(argc, argv, "--seconds", 20);
    const int rateSeconds = intOption(argc, argv, "--rate-seconds", 5);
    const std::uint32_t seed = static_cast<std::uint32_t>(intOption(argc, argv, "--seed", 1));
    const int onlyPath = intOption(argc, argv, "--path", 0);
    UDT::startup();

    if (onlyPath == 0) {
        std::printf("clean path over 127.0.0.1, bulk data for %d s (payload Mbit/s reaching the receiver)\n",
                    rateSeconds);
        for (Control control : {Control::Fixed, Control::Session})
            std::printf("  %-8s %8.1f Mbit/s\n", controlName(control), cleanRate(control, rateSeconds));
    }

    const Path paths[] = {
        {"no loss, 50 ms", {0.0, 50ms}},
        {"10 % loss, 100 ms", {0.10, 100ms}},
        {"2 % loss, 50 ms, 10 ms jitter, reordered", {0.02, 50ms, 10ms, true}},
        {"10 % loss, 100 ms, peer streaming back", {0.10, 100ms}, false, true},
    };
    std::printf("\n%d messages of %d bytes, %d a second, each direction impaired (seed %u)\n",
                streamSeconds * kMessagesPerSecond, kMessageBytes, kMessagesPerSecond, seed);
    std::printf("  %-44s %-8s %10s %12s %10s %10s\n", "path", "control", "delivered", "longest gap", "frozen",
                "overtaken");
    for (int index = 1; index <= static_cast<int>(std::size(paths)); ++index) {
        if (onlyPath != 0 && index != onlyPath)
            continue;
        const Path &path = paths[index - 1];
        for (Control control : {Control::Fixed, Control::Session}) {
            const StreamResult result = runStream(control, path, streamSeconds, seed);
            std::printf("  %-44s %-8s %5d/%-4d %10.2f s %8.1f s %9.0f %%\n", path.name, controlName(control),
                        result.delivered, result.expected, result.longestGapS, result.frozenS,
                        result.overtakenPercent);
            std::fflush(stdout);
        }
    }

    if (flag(argc, argv, "--dead-peer")) {
        std::printf("\nthe path goes silent during the 10 %% loss, 100 ms stream: seconds until the sender notices\n");
        for (Control control : {Control::Fixed, Control::Session})
            std::printf("  %-8s %6.1f s\n", controlName(control), deadPeerSeconds(control, seed));
    }
    UDT::cleanup();
    return 0;
}
