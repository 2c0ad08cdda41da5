/*
 * Puts a message head in front of a copied payload.
 */
#include "wire.h"

namespace Wire {

std::vector<char> buildFrame(std::uint8_t type, const void *payload, std::size_t length)
{
    std::vector<char> frame(kHeadSize + length);
    // The length counts head and payload together.
    CMsgHead head{kMarker, static_cast<std::int32_t>(kHeadSize + length), type};
    std::memcpy(frame.data(), &head, kHeadSize);
    // payload may be null when length is 0.
    if (length)
        std::memcpy(frame.data() + kHeadSize, payload, length);
    return frame;
}

} // namespace Wire
