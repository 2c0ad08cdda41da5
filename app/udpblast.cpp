#include "udpblast.h"

#include <chrono>

namespace {
std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CUDPBlast::CUDPBlast()
{
    m_dPktSndPeriod = 1000000.0;
    m_dCWndSize = kWindowPackets;
}

void CUDPBlast::init()
{
    setRate(kDefaultRateMbps);
    std::lock_guard<std::mutex> lock(mutex_);
    // UDT hands over the sequence number before the first one it sends.
    watch_ = AckStallWatch(AckStallWatch::nextSequence(m_iSndCurrSeqNo));
    watch_.setRoundTripUs(m_iRTT);
}

void CUDPBlast::onPktSent(const CPacket *packet)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t now = nowUs();
    watch_.packetSent(packet->m_iSeqNo, now);
    watch_.checkStuck(now);
    applyWindow();
}

void CUDPBlast::onACK(int32_t ack)
{
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.setRoundTripUs(m_iRTT); // written on this thread, just before
    watch_.acknowledged(ack, nowUs());
    applyWindow();
}

void CUDPBlast::onLoss(const int32_t *, int)
{
    // Loss reports are what keeps the expiry timer from resending an older
    // hole: each one is a moment to look.
    std::lock_guard<std::mutex> lock(mutex_);
    watch_.setRoundTripUs(m_iRTT);
    watch_.checkStuck(nowUs());
    applyWindow();
}

void CUDPBlast::setRate(double mbps)
{
    m_dPktSndPeriod = (m_iMSS * 8.0) / mbps;
}

void CUDPBlast::applyWindow()
{
    m_dCWndSize = watch_.isStuck() ? 0.0 : kWindowPackets;
}
