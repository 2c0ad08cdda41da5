#pragma once

#include "ackstallwatch.h"

#include <udt/udt.h>
#include <udt/ccc.h>

#include <mutex>

// Fixed-rate congestion control: a fixed sending period (500 Mbit/s) and a
// window of 83333 packets; the rate never slows down on loss. UDT copies the
// factory and builds the control itself; the segment size is only known once
// UDT calls init(), so the configured rate is applied there (a control left
// at its constructor's one packet a second would hold the first messages
// after login back for about a second).
//
// One mend: the window closes while the acknowledgement is stuck. As UDT
// 4.11 reads, a lost packet is resent for one of two reasons only:
//  - a loss report. The receiver sends it once, when a later packet shows
//    the gap (its periodic reports are switched off); onLoss is told.
//  - the expiry timer (EXP), which resends everything unacknowledged after
//    max(300 ms, k(RTT + 4 RTTVar) + 10 ms) without a packet from the peer
//    (k counts the expiries in a row; it is checked every 100 ms when
//    nothing comes in). Any packet of the peer (ACK, ACK2, loss report,
//    keep-alive, data) restarts it with k = 1.
// When the one report of a gap or the one resend is lost, only EXP can fill
// the hole. With a window that never closes, new data keeps flowing, each
// new loss brings a new report, the reports keep EXP from firing, and the
// stream stops at the hole while the connection looks alive. (An unchanged
// ACK is repeated only until our ACK2 confirms it, so those fall silent.)
// So while data is outstanding and the cumulative ACK (onACK is called only
// when it moves) has not moved for a round trip plus a margin, the window
// closes to 0: no new data, the reports stop, EXP fires and resends what is
// unacknowledged (resends ignore the window). The window opens again once
// everything sent is acknowledged (AckStallWatch).
// Left alone on purpose: setRTO. A custom RTO replaces EXP's back-off, and
// UDT gives a peer up only at an expiry after 16 in a row that came more
// than 5 s after the previous one: a short RTO never gets there, and a dead
// peer would never be noticed. setACKTimer and setACKInterval only pace our
// own ACKs of the peer's data; sendCustomMsg reaches a peer control that
// ignores it.
// The limits: EXP also waits out the peer's data to us, so while the server
// streams to this client without a pause of about 300 ms a hole waits for
// such a pause. And each resend of a hole that is lost again costs another
// expiry (about RTT + 400 ms).
//
// Threads: UDT calls onPktSent on its sending thread and onACK and onLoss on
// its receiving thread; the session calls setRate once after connecting.
// UDT copies m_dCWndSize and m_dPktSndPeriod into the connection after each
// ACK, loss report and expiry and at its timer checks (at least every 100 ms).
// An ACK puts the socket on UDT's sending list before onACK opens the
// window; a sending thread that looks in between takes it off again until
// the next send, ACK or expiry (the session sends at least once a second).
class CUDPBlast : public CCC
{
public:
    static constexpr double kDefaultRateMbps = 500.0;
    static constexpr double kWindowPackets = 83333.0;

    CUDPBlast();

    void init() override;
    void onPktSent(const CPacket *packet) override;
    void onACK(int32_t ack) override;
    void onLoss(const int32_t *lossList, int size) override;

    void setRate(double mbps);
    double sendingPeriodMicroseconds() const { return m_dPktSndPeriod; }

private:
    void applyWindow();

    std::mutex mutex_;
    AckStallWatch watch_;
};
