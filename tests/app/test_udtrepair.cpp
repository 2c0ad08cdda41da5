// The UDT repair on real connections over the loopback: it finds the
// connection behind the client's control, and stays detached on an accepted
// one (not registered yet when UDT builds its control). On the attached
// connection a packet put back on the loss list goes out again, and the
// calls made where the locking rules allow them leave the stream whole.
//
// Locking rules, as UdtRepair's callers must keep them (and as the probe
// below keeps them):
//  - build it in the control's init(), on the thread that connects;
//  - resend(sequence, false) from onPktSent (UDT's sending thread holds its
//    sending list's lock there, so never wakeSender = true);
//  - resend(sequence, true) and reportLosses() only from the receiving
//    thread's callbacks (onPktReceived, onACK, onLoss, onTimeout): the
//    receiver loss list has no lock of its own;
//  - the control's own state behind its own mutex, never held across a call
//    into UDT.
#include "loopback.h"
#include "udtconnect.h"
#include "udtlibrary.h"
#include "udtrepair.h"

#include <udt/ccc.h>
#include <udt/udt.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A fixed-rate control that records whether the repair attached and, on an
// attached connection, puts each of the first packets it sends back on the
// loss list once and asks for a loss report on every packet received.
class ProbeControl : public CCC
{
public:
    static constexpr int kProbedPackets = 100;

    ProbeControl()
    {
        m_dPktSndPeriod = 10.0;
        m_dCWndSize = 83333.0;
    }

    void init() override
    {
        const UdtRepair repair(this);
        std::lock_guard<std::mutex> lock(mutex_);
        repair_ = repair;
        initialised_ = true;
    }

    void onPktSent(const CPacket *packet) override
    {
        UdtRepair repair;
        bool putBack = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const int sends = ++sends_[packet->m_iSeqNo];
            putBack = sends == 1 && static_cast<int>(sends_.size()) <= kProbedPackets;
            repair = repair_;
        }
        if (putBack)
            repair.resend(packet->m_iSeqNo, false);
    }

    void onPktReceived(const CPacket *) override
    {
        UdtRepair repair;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            repair = repair_;
        }
        repair.reportLosses();
    }

    bool initialised()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return initialised_;
    }
    bool attached()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return repair_.attached();
    }
    // Packets sent more than once.
    int resentPackets()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int resent = 0;
        for (const auto &entry : sends_)
            resent += entry.second > 1 ? 1 : 0;
        return resent;
    }

private:
    std::mutex mutex_;
    UdtRepair repair_;
    bool initialised_ = false;
    std::map<std::int32_t, int> sends_;
};

ProbeControl *probeOf(UDTSOCKET socket)
{
    CCC *control = nullptr;
    int size = sizeof(control);
    if (UDT::getsockopt(socket, 0, UDT_CC, &control, &size) == UDT::ERROR)
        return nullptr;
    return dynamic_cast<ProbeControl *>(control);
}

UDTSOCKET probedSocket()
{
    const UDTSOCKET socket = UDT::socket(AF_INET, SOCK_STREAM, 0);
    CCCFactory<ProbeControl> factory; // UDT keeps a clone
    UDT::setsockopt(socket, 0, UDT_CC, &factory, sizeof(factory));
    const linger quick{1, 1};
    UDT::setsockopt(socket, 0, UDT_LINGER, &quick, sizeof(quick));
    return socket;
}

// A client and the connection a listener accepted from it, both with the
// probe as their control (an accepted socket takes its listener's).
class ProbedPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UdtLibrary::start();
        listener_ = probedSocket();
        sockaddr_in address = loopback(0);
        ASSERT_NE(UDT::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)), UDT::ERROR);
        ASSERT_NE(UDT::listen(listener_, 1), UDT::ERROR);
        int length = sizeof(address);
        UDT::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        accepting_ = std::thread([this] {
            sockaddr_in peer;
            int peerLength = sizeof(peer);
            accepted_ = UDT::accept(listener_, reinterpret_cast<sockaddr *>(&peer), &peerLength);
        });
        client_ = probedSocket();
        const sockaddr_in server = loopback(ntohs(address.sin_port));
        ASSERT_TRUE(connectUdtSocket(client_, reinterpret_cast<const sockaddr *>(&server), sizeof(server)));
        accepting_.join();
        ASSERT_NE(accepted_, UDT::INVALID_SOCK);
    }

    void TearDown() override
    {
        UDT::close(listener_); // ends an accept still waiting
        if (accepting_.joinable())
            accepting_.join();
        for (UDTSOCKET socket : {client_, accepted_}) {
            if (socket != UDT::INVALID_SOCK)
                UDT::close(socket);
        }
        UdtLibrary::cleanup();
    }

    UDTSOCKET listener_ = UDT::INVALID_SOCK;
    UDTSOCKET client_ = UDT::INVALID_SOCK;
    UDTSOCKET accepted_ = UDT::INVALID_SOCK;
    std::thread accepting_;
};

TEST_F(ProbedPair, AttachesToTheConnectingSideOnly)
{
    ProbeControl *client = probeOf(client_);
    ProbeControl *accepted = probeOf(accepted_);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(accepted, nullptr);
    ASSERT_TRUE(client->initialised());
    ASSERT_TRUE(accepted->initialised());
    EXPECT_TRUE(client->attached());
    EXPECT_FALSE(accepted->attached()) << "an accepted connection is not registered when its control starts";
}

TEST(UdtRepair, WithoutAControlStaysDetached)
{
    const UdtRepair repair(nullptr);
    EXPECT_FALSE(repair.attached());
    repair.resend(1, true);
    repair.reportLosses();
}

TEST_F(ProbedPair, PacketsPutBackGoOutAgainAndTheStreamStaysWhole)
{
    constexpr int kBytes = 300 * 1000;
    std::vector<char> sent(kBytes);
    for (int index = 0; index < kBytes; ++index)
        sent[index] = static_cast<char>(index * 7 + index / 251);

    const int receiveTimeoutMs = 10000; // a broken stream fails the case instead of hanging it
    UDT::setsockopt(accepted_, 0, UDT_RCVTIMEO, &receiveTimeoutMs, sizeof(receiveTimeoutMs));
    std::vector<char> received;
    std::thread reader([&] {
        std::vector<char> chunk(64 * 1024);
        while (static_cast<int>(received.size()) < kBytes) {
            const int got = UDT::recv(accepted_, chunk.data(), static_cast<int>(chunk.size()), 0);
            if (got <= 0)
                return;
            received.insert(received.end(), chunk.begin(), chunk.begin() + got);
        }
    });
    int offset = 0;
    while (offset < kBytes) {
        const int put = UDT::send(client_, sent.data() + offset, kBytes - offset, 0);
        if (put <= 0)
            break;
        offset += put;
    }
    reader.join();

    EXPECT_EQ(offset, kBytes);
    EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << kBytes << " bytes";
    EXPECT_GT(probeOf(client_)->resentPackets(), 0);
}

} // namespace
