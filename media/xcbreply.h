#pragma once

// A reply of the X server through xcb, or null. An error is taken and freed
// here: unread errors would pile up in the connection's event queue.

#include <xcb/xcb.h>

#include <cstdlib>

template <typename Reply, typename Cookie>
Reply *xcbReplyOf(xcb_connection_t *connection, Reply *(*read)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                  Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    Reply *reply = read(connection, cookie, &error);
    std::free(error);
    return reply;
}
