#pragma once

// Notices a server that has gone without closing the connection (killed,
// or stopped answering): the server sends a keep-alive at a steady pace, so
// once that pace is known, nothing at all for a few of its intervals means
// the connection is lost. UDT's own detection takes far longer. Nothing at
// all: no byte of the stream, and no acknowledgement from the server's UDT
// of what the client sent, which keeps coming on a poor path where the
// stream itself stalls for seconds while lost packets are sent again.
//
// Before the server has shown its pace (at the start of every connection,
// and with a server that sends no keep-alive), silence counts only while
// something the client sent waits for the server's acknowledgement: a
// server that is there acknowledges within a round trip, however quiet it
// is otherwise. Used by the receive thread alone.

#include <chrono>
#include <cstdint>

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
    // How many acknowledgements (and loss reports) the server's UDT has
    // sent so far: any new one is a sign of life. waiting: something the
    // client sent is not acknowledged yet.
    void acknowledgementsCounted(std::int64_t total, bool waiting, Clock::time_point now);

    // How long the server may stay silent; zero while its pace is unknown
    // (then only an acknowledgement owed for kShortestSilence counts).
    std::chrono::milliseconds allowedSilence() const;
    bool silentTooLong(Clock::time_point now) const;
    std::chrono::milliseconds silenceAt(Clock::time_point now) const;

private:
    Clock::time_point lastHeard_{};
    Clock::time_point lastKeepAlive_{};
    int keepAlives_ = 0;
    Clock::duration longestInterval_{};
    std::int64_t acknowledgements_ = -1; // none counted yet
    bool waiting_ = false;               // for an acknowledgement, since waitingSince_
    Clock::time_point waitingSince_{};
};
