#pragma once

#include <udt/udt.h>

#include <sys/socket.h>

// Connects a UDT socket and returns only once it really is connected.
// UDT 4.11's blocking connect stops waiting at the first packet of the
// server that is not the handshake's answer, and reports success: when that
// answer was lost on the way and a keep-alive of the server comes before the
// repeated answer, the socket is left half-way (still "connecting") and
// every send on it fails. Here UDT finishes the handshake in the background
// (it ignores anything but the answer there) and the call waits for the
// outcome, as long as UDT's own connection time-out (3 s) and a little more.
// Blocking receives are restored afterwards.
bool connectUdtSocket(UDTSOCKET socket, const sockaddr *address, int addressLength);
