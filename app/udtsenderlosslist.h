#pragma once

// Puts a packet a UDT connection has sent back on its sender loss list: UDT
// then resends it from its own buffer at once, as after a loss report of the
// peer (the same list, the same sending thread, the same pacing).
//
// UDT 4.11 has no interface for this; the list is a private member of the
// connection (CUDT). It is reached through explicit template instantiations,
// the one place where C++ does not check access. That is only sound while
// UDT's headers describe the library exactly, so:
//  - the library is linked statically from the package of these headers (its
//    shared build hides the functions of the list as well),
//  - the sizes of the classes reached are checked at compile time against
//    4.11's (another version of UDT stops the build here),
//  - at run time the connection found for the control must point back to it;
//    otherwise the object stays detached and does nothing.

#include <cstdint>

class CCC;
class CUDT;

class UdtSenderLossList
{
public:
    UdtSenderLossList() = default;
    // The connection of control; call from its init() (UDT builds the
    // control once the connection is set up). Detached when the connection
    // is not registered yet (an accepted one) or does not look like 4.11's.
    explicit UdtSenderLossList(const CCC *control);

    bool attached() const { return connection_ != nullptr; }

    // Puts sequence back on the list. wakeSender also puts the connection on
    // UDT's sending list when it is off it (idle): never from onPktSent, whose
    // caller holds that list's lock; a packet being sent reschedules anyway.
    void resend(std::int32_t sequence, bool wakeSender) const;

private:
    CUDT *connection_ = nullptr;
};
