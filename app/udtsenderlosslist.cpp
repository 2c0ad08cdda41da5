/*
 * Finds the UDT connection behind a control object and puts sequence numbers back on that
 * connection's sender loss list. Member pointers lead from the control to its socket handle, from
 * the connection found for it back to the control, and on to the loss list and sending list. The
 * constructor keeps the connection when all its checks hold; resend does nothing without one.
 */
#include "udtsenderlosslist.h"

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

// Each instantiation defines the friend its tag declares; without it that tag's privateMember has
// no body.
template struct PrivateMember<ControlSocket, &CCC::m_UDT>;
template struct PrivateMember<ConnectionControl, &CUDT::m_pCC>;
template struct PrivateMember<ConnectionLossList, &CUDT::m_pSndLossList>;
template struct PrivateMember<ConnectionSendQueue, &CUDT::m_pSndQueue>;
template struct PrivateMember<SendQueueList, &CSndQueue::m_pSndUList>;

// UDT 4.11's classes on x86-64, as libudt-dev 4.11 declares them.
static_assert(sizeof(CCC) == 280 && sizeof(CUDT) == 1096 && sizeof(CSndQueue) == 176,
              "these are not UDT 4.11's headers: check the private members reached here before adjusting the sizes");
} // namespace

UdtSenderLossList::UdtSenderLossList(const CCC *control)
{
    if (!control)
        return;
    CUDT *connection = CUDT::getUDTHandle(control->*privateMember(ControlSocket()));
    // The lists must exist here because resend follows both pointers unchecked.
    if (connection && connection->*privateMember(ConnectionControl()) == control
        && connection->*privateMember(ConnectionLossList()) && connection->*privateMember(ConnectionSendQueue()))
        connection_ = connection;
}

void UdtSenderLossList::resend(std::int32_t sequence, bool wakeSender) const
{
    if (!connection_)
        return;
    (connection_->*privateMember(ConnectionLossList()))->insert(sequence, sequence);
    // The loss is already inserted, so a woken sender finds it. With false, UDT leaves a
    // connection already on the list at its scheduled time.
    if (wakeSender)
        (connection_->*privateMember(ConnectionSendQueue())->*privateMember(SendQueueList()))->update(connection_, false);
}
