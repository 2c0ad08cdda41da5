#pragma once

// A UDP relay on 127.0.0.1 that puts a poor network between a client and a
// server: it drops, delays and, when asked, reorders datagrams, each
// direction on its own, from a seeded random source. The same seed and the
// same datagrams give the same decisions.
//
//   ImpairmentRelay relay(7);
//   relay.setImpairment(ImpairmentRelay::Both, {0.10, 100ms});
//   ASSERT_TRUE(relay.start(server.port()));
//   login to 127.0.0.1:relay.port() ...
//   relay.setSilent(true);                    // the path goes dead
//
// The client is whoever sent to port() last; the relay talks to the server
// from a socket of its own. One thread (its own) receives, holds and forwards.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

class ImpairmentRelay
{
public:
    enum Direction { ToServer = 0, ToClient = 1, Both = 2 };

    struct Impairment {
        double lossRate = 0.0;                    // 0..1, each datagram on its own
        std::chrono::milliseconds delay{0};       // fixed one-way delay
        std::chrono::microseconds jitter{0};      // plus 0..jitter, uniform
        bool reorder = false;                     // false: jitter never lets a datagram overtake another
    };

    struct Counts {
        long long received = 0;
        long long dropped = 0;
        long long forwarded = 0;
        long long overtaken = 0; // forwarded after a datagram that came in later
    };

    explicit ImpairmentRelay(std::uint32_t seed);
    ~ImpairmentRelay();
    ImpairmentRelay(const ImpairmentRelay &) = delete;
    ImpairmentRelay &operator=(const ImpairmentRelay &) = delete;

    // Listens on an ephemeral port of 127.0.0.1 and relays to
    // 127.0.0.1:serverPort. False when a socket cannot be made.
    bool start(int serverPort);
    void stop();
    int port() const { return port_; }

    // Applies to datagrams arriving from now on.
    void setImpairment(Direction direction, const Impairment &impairment);
    // Drops these datagrams of a direction as well (numbered from 0 in the
    // order they reach the relay), for a loss at an exact moment.
    void dropDatagrams(Direction direction, const std::set<long long> &numbers);
    // Drops everything in both directions while set, as a path that died.
    void setSilent(bool silent) { silent_ = silent; }

    Counts counts(Direction direction) const;

private:
    struct Lane;
    void run();
    void receive(int socket, Direction direction);
    void forwardDue();
    // When the next held datagram is due; max() when none is held.
    std::chrono::steady_clock::time_point nextDue() const;

    std::array<std::unique_ptr<Lane>, 2> lanes_;
    mutable std::mutex mutex_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stopping_{false};
    int clientSide_ = -1;
    int serverSide_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};
