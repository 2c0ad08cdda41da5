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
    const UdtSenderLossList lossList(this);
    std::lock_guard<std::mutex> lock(mutex_);
    lossList_ = lossList;
    // UDT hands over the sequence number before the first one it sends.
    watch_ = AckStallWatch(AckStallWatch::nextSequence(m_iSndCurrSeqNo));
    watch_.setRoundTripUs(m_iRTT);
}

void CUDPBlast::onPktSent(const CPacket *packet)
{
    std::int32_t overdue = AckStallWatch::kNone;
    UdtSenderLossList lossList;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t now = nowUs();
        watch_.packetSent(packet->m_iSeqNo, now);
        overdue = watch_.takeOverdue(now);
        lossList = lossList_;
    }
    // The connection goes back on the sending list after this packet anyway.
    if (overdue != AckStallWatch::kNone)
        lossList.resend(overdue, false);
}

void CUDPBlast::onACK(int32_t ack)
{
    std::unique_lock<std::mutex> lock(mutex_);
    watch_.setRoundTripUs(m_iRTT); // written on this thread, just before
    watch_.acknowledged(ack);
    lookForOverdue(lock);
}

void CUDPBlast::onLoss(const int32_t *, int)
{
    std::unique_lock<std::mutex> lock(mutex_);
    lookForOverdue(lock);
}

void CUDPBlast::onPktReceived(const CPacket *)
{
    std::unique_lock<std::mutex> lock(mutex_);
    lookForOverdue(lock);
}

void CUDPBlast::lookForOverdue(std::unique_lock<std::mutex> &lock)
{
    const std::int32_t overdue = watch_.takeOverdue(nowUs());
    const UdtSenderLossList lossList = lossList_;
    // UDT's sending thread holds its sending list's lock when it calls
    // onPktSent: never wait for that lock while holding this one.
    lock.unlock();
    if (overdue != AckStallWatch::kNone)
        lossList.resend(overdue, true);
}

void CUDPBlast::setRate(double mbps)
{
    m_dPktSndPeriod = (m_iMSS * 8.0) / mbps;
}
