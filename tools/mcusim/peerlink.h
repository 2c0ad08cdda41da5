#pragma once

// The server's side of the peer-to-peer request (message 59): only the
// chairman's request, inside a room, is passed on, to the participant it
// names in the same room.

#include <QByteArray>

namespace PeerLink {

// The GBK name of the participant the request goes to; empty when it goes
// nowhere (not from the chairman, or naming nobody).
QByteArray addressee(bool fromChairman, const QByteArray &payload);

} // namespace PeerLink
