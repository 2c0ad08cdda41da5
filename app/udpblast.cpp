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
    const UdtRepair repair(this);
    std::lock_guard<std::mutex> lock(mutex_);
    repair_ = repair;
    // UDT hands over the sequence number before the first one it sends.
    watch_ = AckStallWatch(AckStallWatch::nextSequence(m_iSndCurrSeqNo));
    watch_.setRoundTripUs(m_iRTT);
    lastLossReportUs_ = nowUs();
}

void CUDPBlast::onPktSent(const CPacket *packet)
{
    std::int32_t overdue = AckStallWatch::kNone;
    UdtRepair repair;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t now = nowUs();
        watch_.packetSent(packet->m_iSeqNo, now);
        overdue = watch_.takeOverdue(now);
        repair = repair_;
    }
    // The connection goes back on the sending list after this packet anyway.
    if (overdue != AckStallWatch::kNone)
        repair.resend(overdue, false);
}

void CUDPBlast::onACK(int32_t ack)
{
    std::unique_lock<std::mutex> lock(mutex_);
    watch_.setRoundTripUs(m_iRTT); // written on this thread, just before
    watch_.acknowledged(ack);
    repairWhatIsDue(lock);
}

void CUDPBlast::onLoss(const int32_t *, int)
{
    std::unique_lock<std::mutex> lock(mutex_);
    repairWhatIsDue(lock);
}

void CUDPBlast::onTimeout()
{
    std::unique_lock<std::mutex> lock(mutex_);
    repairWhatIsDue(lock);
}

void CUDPBlast::onPktReceived(const CPacket *)
{
    std::unique_lock<std::mutex> lock(mutex_);
    repairWhatIsDue(lock);
}

void CUDPBlast::repairWhatIsDue(std::unique_lock<std::mutex> &lock)
{
    const std::int64_t now = nowUs();
    const std::int32_t overdue = watch_.takeOverdue(now);
    const bool reportDue = now - lastLossReportUs_ > watch_.roundTripUs() + AckStallWatch::kMarginUs;
    if (reportDue)
        lastLossReportUs_ = now;
    const UdtRepair repair = repair_;
    // UDT's sending thread holds its sending list's lock when it calls
    // onPktSent: never wait for that lock while holding this one.
    lock.unlock();
    if (overdue != AckStallWatch::kNone)
        repair.resend(overdue, true);
    if (reportDue)
        repair.reportLosses(); // nothing goes out while nothing is missing
}

void CUDPBlast::setRate(double mbps)
{
    m_dPktSndPeriod = (m_iMSS * 8.0) / mbps;
}
