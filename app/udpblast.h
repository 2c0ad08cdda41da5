#pragma once

#include "ackstallwatch.h"
#include "udtrepair.h"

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
// One mend, both ways: a lost packet is repaired within about a round trip
// plus a margin, however the loss reports fare. As UDT 4.11 reads, a lost
// packet is resent for one of two reasons only:
//  - a loss report. The receiver sends it once, when a later packet shows
//    the gap, and never repeats it (its periodic reports are switched off).
//  - the expiry timer (EXP), which resends everything unacknowledged after
//    max(300 ms, k(RTT + 4 RTTVar) + 10 ms) without any packet from the peer.
//    Every packet of the peer restarts it: its loss reports for newer gaps,
//    and all of its data when it streams to us as well.
// When the one report of a gap or the one resend is lost, the stream stops
// at the hole for seconds, or for as long as the other side keeps talking.
// So, as the sender: a packet that holds the cumulative acknowledgement back
// for a round trip plus a margin since it last went out (AckStallWatch) goes
// back on UDT's own sender loss list, as a loss report would put it: one
// packet per round trip and margin while the stall lasts, nothing on a path
// that loses nothing. As the receiver (the server's stream to us, whose
// sender we do not control): the report of what is still missing is
// repeated once per round trip and margin while anything is missing.
// Why this way (UdtRepair reaches into UDT for both): nothing of CCC's
// interface makes UDT resend (sendCustomMsg sends a packet of ours, not one
// from UDT's buffer); closing the window until EXP fires waits out the
// peer's own stream; a custom RTO (setRTO) replaces EXP's back-off, and UDT
// then never reaches the expiries it needs to give a dead peer up. EXP and
// the dead-peer detection stay UDT's.
//
// Threads: UDT calls onPktSent on its sending thread, the others on its
// receiving thread; the session calls setRate once after connecting. The
// moments to look: every packet sent and received, every ACK that moves,
// every loss report and expiry.
class CUDPBlast : public CCC
{
public:
    static constexpr double kDefaultRateMbps = 500.0;
    static constexpr double kWindowPackets = 83333.0;

    CUDPBlast();

    void init() override;
    void onPktSent(const CPacket *packet) override;
    void onPktReceived(const CPacket *packet) override;
    void onACK(int32_t ack) override;
    void onLoss(const int32_t *lossList, int size) override;
    void onTimeout() override;

    void setRate(double mbps);
    double sendingPeriodMicroseconds() const { return m_dPktSndPeriod; }

private:
    // Resends the overdue packet and repeats the loss report when they are
    // due; unlocks. On the receiving thread only.
    void repairWhatIsDue(std::unique_lock<std::mutex> &lock);

    std::mutex mutex_;
    AckStallWatch watch_;
    UdtRepair repair_;
    std::int64_t lastLossReportUs_ = 0;
};
