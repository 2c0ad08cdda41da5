/*
 * Starts a non-blocking UDT connect and polls the socket's state every 5 ms until it is connected,
 * fails or runs out of time. The socket stays open on failure; closing it is left to the caller.
 */
#include "udtconnect.h"

#include <chrono>
#include <thread>

bool connectUdtSocket(UDTSOCKET socket, const sockaddr *address, int addressLength)
{
    bool blocking = false;
    UDT::setsockopt(socket, 0, UDT_RCVSYN, &blocking, sizeof(blocking));
    bool connected = UDT::connect(socket, address, addressLength) != UDT::ERROR;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (connected) {
        int32_t state = 0;
        int length = sizeof(state);
        UDT::getsockopt(socket, 0, UDT_STATE, &state, &length);
        // Tested before the deadline, so a handshake that completes during the last sleep still
        // counts.
        if (state == CONNECTED)
            break;
        // UDT leaves the state at "connecting" when its time-out passes.
        if (state != CONNECTING || std::chrono::steady_clock::now() > deadline)
            connected = false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    blocking = true;
    UDT::setsockopt(socket, 0, UDT_RCVSYN, &blocking, sizeof(blocking));
    return connected;
}
