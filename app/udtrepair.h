#pragma once

// Two repairs UDT 4.11 does for a lost packet, asked for by the session's
// control when UDT itself would not do them in time:
//  - resend(): puts a packet this side sent back on the sender loss list;
//    UDT resends it from its own buffer at once, as after a loss report of
//    the peer (the same list, the same sending thread, the same pacing).
//  - reportLosses(): sends the peer a loss report of every packet this side
//    still misses, from UDT's own receiver loss list: the periodic report
//    UDT's receiver once sent and 4.11 has switched off.
//
// UDT has no interface for either; the lists and the report are private
// members of the connection (CUDT). They are reached through explicit
// template instantiations, the one place where C++ does not check access.
// That is only sound while UDT's headers describe the library exactly, so:
//  - the library is linked statically from the package of these headers (its
//    shared build hides the functions of the lists as well),
//  - the sizes of the classes reached are checked at compile time against
//    4.11's (another version of UDT stops the build here),
//  - at run time the connection found for the control must point back to it;
//    otherwise the object stays detached and does nothing.

#include <cstdint>

class CCC;
class CUDT;

class UdtRepair
{
public:
    UdtRepair() = default;
    // The connection of control; call from its init() (UDT builds the
    // control once the connection is set up). Detached when the connection
    // is not registered yet (an accepted one) or does not look like 4.11's.
    explicit UdtRepair(const CCC *control);

    bool attached() const { return connection_ != nullptr; }

    // Puts sequence back on the sender loss list. wakeSender also puts the
    // connection on UDT's sending list when it is off it (idle): never from
    // onPktSent, whose caller holds that list's lock; a packet being sent
    // reschedules anyway.
    void resend(std::int32_t sequence, bool wakeSender) const;

    // Only on UDT's receiving thread (from onPktReceived, onACK, onLoss,
    // onTimeout): the receiver loss list has no lock of its own.
    void reportLosses() const;

private:
    CUDT *connection_ = nullptr;
};
