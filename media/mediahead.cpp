/*
 * Builds framed video messages and splits received payloads. Frame head, video head and packet are
 * copied one behind the other; the reader copies the video head out and only points at the packet.
 */
#include "mediahead.h"

#include "wire.h"

#include <cstring>

namespace MediaHead {

int sizeCode(int width)
{
    static constexpr int kWidths[] = {320, 352, 640, 704, 720, 176, 1280, 1920};
    for (int code = 0; code < 8; ++code) {
        if (kWidths[code] == width)
            return code;
    }
    // An unlisted width gets the same code as 1280, so code 6 alone does not prove the width.
    return 6;
}

std::int32_t nextSequence(std::int32_t previous)
{
    // Compared before adding, so the increment cannot overflow; 0x7FFFFFFD is followed by 1.
    return previous < kLastSequence ? previous + 1 : 1;
}

std::vector<char> buildVideoMessage(std::uint8_t type, std::uint8_t kind, std::uint8_t codecOrOrientation,
                                    bool key, std::int32_t sequence, const char *senderName, int width,
                                    const std::uint8_t *packet, int packetSize)
{
    if (packetSize < 0)
        packetSize = 0;
    const int total = Wire::kHeadSize + kVideoHeadSize + packetSize;
    std::vector<char> message(static_cast<std::size_t>(total), 0);

    CMsgHead frame{Wire::kMarker, total, type};
    std::memcpy(message.data(), &frame, sizeof(frame));

    CVideoHead head;
    std::memset(&head, 0, sizeof(head));
    head.marker = kMarker;
    head.kind = kind;
    head.codec = codecOrOrientation;
    head.key = key ? 1 : 0;
    head.sequence = sequence;
    // strnlen stops at the field's size, so a full 30-byte name is stored without a closing zero.
    if (senderName)
        std::memcpy(head.senderName, senderName, strnlen(senderName, sizeof(head.senderName)));
    head.sizeCode = static_cast<std::uint8_t>(sizeCode(width));
    std::memcpy(message.data() + Wire::kHeadSize, &head, sizeof(head));

    if (packet && packetSize > 0)
        std::memcpy(message.data() + Wire::kHeadSize + kVideoHeadSize, packet, static_cast<std::size_t>(packetSize));
    return message;
}

bool readVideoPayload(const char *payload, int length, VideoPayload *out)
{
    if (!payload || !out || length < kVideoHeadSize)
        return false;
    std::memcpy(&out->head, payload, sizeof(out->head));
    // Points into the caller's buffer, so it is valid only as long as that is.
    out->packet = payload + kVideoHeadSize;
    out->packetSize = length - kVideoHeadSize;
    return true;
}

} // namespace MediaHead
