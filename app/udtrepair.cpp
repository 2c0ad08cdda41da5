#include "udtrepair.h"

#include <udt/udt.h>
#include <udt/core.h>

namespace {
// Each Tag names one private member; the explicit instantiation below hands
// its pointer to the friend function, which the code then calls.
template <typename Tag, typename Tag::Type Member>
struct PrivateMember {
    friend typename Tag::Type privateMember(Tag) { return Member; }
};

struct ControlSocket {
    using Type = UDTSOCKET CCC::*;
    friend Type privateMember(ControlSocket);
};
struct ConnectionControl {
    using Type = CCC *CUDT::*;
    friend Type privateMember(ConnectionControl);
};
struct ConnectionLossList {
    using Type = CSndLossList *CUDT::*;
    friend Type privateMember(ConnectionLossList);
};
struct ConnectionSendQueue {
    using Type = CSndQueue *CUDT::*;
    friend Type privateMember(ConnectionSendQueue);
};
struct SendQueueList {
    using Type = CSndUList *CSndQueue::*;
    friend Type privateMember(SendQueueList);
};
struct ConnectionSendControl {
    using Type = void (CUDT::*)(int, void *, void *, int);
    friend Type privateMember(ConnectionSendControl);
};

template struct PrivateMember<ControlSocket, &CCC::m_UDT>;
template struct PrivateMember<ConnectionControl, &CUDT::m_pCC>;
template struct PrivateMember<ConnectionLossList, &CUDT::m_pSndLossList>;
template struct PrivateMember<ConnectionSendQueue, &CUDT::m_pSndQueue>;
template struct PrivateMember<SendQueueList, &CSndQueue::m_pSndUList>;
template struct PrivateMember<ConnectionSendControl, &CUDT::sendCtrl>;

// UDT 4.11's classes on x86-64, as libudt-dev 4.11 declares them.
static_assert(sizeof(CCC) == 280 && sizeof(CUDT) == 1096 && sizeof(CSndQueue) == 176,
              "these are not UDT 4.11's headers: check the private members reached here before adjusting the sizes");

// UDT's control packet types (CUDT::sendCtrl): 3 is the loss report; without
// a list of its own it reports the receiver loss list.
constexpr int kLossReport = 3;
} // namespace

UdtRepair::UdtRepair(const CCC *control)
{
    if (!control)
        return;
    CUDT *connection = CUDT::getUDTHandle(control->*privateMember(ControlSocket()));
    if (connection && connection->*privateMember(ConnectionControl()) == control
        && connection->*privateMember(ConnectionLossList()) && connection->*privateMember(ConnectionSendQueue()))
        connection_ = connection;
}

void UdtRepair::resend(std::int32_t sequence, bool wakeSender) const
{
    if (!connection_)
        return;
    (connection_->*privateMember(ConnectionLossList()))->insert(sequence, sequence);
    if (wakeSender)
        (connection_->*privateMember(ConnectionSendQueue())->*privateMember(SendQueueList()))->update(connection_, false);
}

void UdtRepair::reportLosses() const
{
    if (connection_)
        (connection_->*privateMember(ConnectionSendControl()))(kLossReport, nullptr, nullptr, 0);
}
