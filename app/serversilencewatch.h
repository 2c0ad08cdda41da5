#pragma once

// Notices a server that has gone without closing the connection (killed,
// or stopped answering): the server sends a keep-alive at a steady pace, so
// once that pace is known, no byte at all for a few of its intervals means
// the connection is lost. UDT's own detection takes far longer.
//
// Until the server has shown its pace (a server that sends no keep-alive),
// silence is never taken for a loss. Used by the receive thread alone.

#include <chrono>

class ServerSilenceWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // Keep-alive intervals without a byte before the server counts as gone.
    static constexpr int kMissedKeepAlives = 3;
    // Never less than this: a short pace does not make a short network
    // hiccup count as a loss.
    static constexpr std::chrono::milliseconds kShortestSilence{5000};
    // Keep-alives seen before their pace is trusted.
    static constexpr int kKeepAlivesToLearn = 3;

    // A new connection: nothing is known of its server yet.
    void start(Clock::time_point now);
    // Bytes arrived from the server.
    void heard(Clock::time_point now);
    // A whole keep-alive arrived (after its bytes were heard).
    void keepAliveArrived(Clock::time_point now);

    // How long the server may stay silent; zero while its pace is unknown
    // (then silence never counts as a loss).
    std::chrono::milliseconds allowedSilence() const;
    bool silentTooLong(Clock::time_point now) const;
    std::chrono::milliseconds silenceAt(Clock::time_point now) const;

private:
    Clock::time_point lastHeard_{};
    Clock::time_point lastKeepAlive_{};
    int keepAlives_ = 0;
    Clock::duration longestInterval_{};
};
