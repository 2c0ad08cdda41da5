#pragma once

#include <udt/udt.h>
#include <udt/ccc.h>

// Fixed-rate congestion control: the transport never slows down on loss.
// UDT copies the factory and builds the control itself; the segment size is
// only known once UDT calls init(), so the configured rate is applied there
// (a control left at its constructor's one packet a second would hold the
// first messages after login back for about a second).
class CUDPBlast : public CCC
{
public:
    static constexpr double kDefaultRateMbps = 500.0;

    CUDPBlast()
    {
        m_dPktSndPeriod = 1000000.0;
        m_dCWndSize = 83333.0;
    }

    void init() override { setRate(kDefaultRateMbps); }

    void setRate(double mbps)
    {
        m_dPktSndPeriod = (m_iMSS * 8.0) / mbps;
    }

    double sendingPeriodMicroseconds() const { return m_dPktSndPeriod; }
};
