#pragma once

// The heads in front of every media payload (types 12, 13, 32, 38). The
// server relays the payload unchanged, so what a receiver reads here is what
// the sender wrote.

#include <cstdint>
#include <vector>

#pragma pack(push, 1)

// 40 bytes, first in the payload of types 12, 32 and 38; the encoded packet follows.
struct CVideoHead {
    std::uint8_t marker;      // 0x03
    std::uint8_t kind;        // 0x01 camera, 0x49 screen and document
    std::uint8_t codec;       // camera: 0 MPEG-4, 1 H.264, 2 HEVC; screen/document: orientation (1 upright)
    std::uint8_t key;         // 1 when the packet holds a key frame
    std::int32_t sequence;
    char senderName[30];      // GBK, NUL-padded
    std::uint8_t sizeCode;    // code of the picture width, see MediaHead::sizeCode
    std::uint8_t reserved;
};

// 12 bytes, first in the payload of type 13; one Opus packet follows.
struct CAudioHead {
    std::uint8_t marker;      // 0x03
    std::uint8_t kind;        // 0x04
    std::uint8_t reserved[2];
    std::int32_t userId;      // the sender's user id, -1 until assigned
    std::int32_t reserved2;
};

#pragma pack(pop)

static_assert(sizeof(CVideoHead) == 40);
static_assert(sizeof(CAudioHead) == 12);

namespace MediaHead {

inline constexpr int kVideoHeadSize = 40;
inline constexpr int kAudioHeadSize = 12;
inline constexpr std::uint8_t kMarker = 0x03;
inline constexpr std::uint8_t kCameraKind = 0x01;
inline constexpr std::uint8_t kShareKind = 0x49;
inline constexpr std::uint8_t kAudioKind = 0x04;
// The largest sequence number a sender writes; the next one is 1 again.
inline constexpr std::int32_t kLastSequence = 0x7FFFFFFD;

// Code of the encoded picture width for head byte 38 (6 for any other width).
int sizeCode(int width);

// The sequence number after previous (1 after a (re)initialised counter of 0).
std::int32_t nextSequence(std::int32_t previous);

// One framed video message: frame head, video head, packet. senderName: a
// name field (up to its size) or a shorter text ending with a zero byte.
std::vector<char> buildVideoMessage(std::uint8_t type, std::uint8_t kind, std::uint8_t codecOrOrientation,
                                    bool key, std::int32_t sequence, const char *senderName, int width,
                                    const std::uint8_t *packet, int packetSize);

// A received video payload split into its head and packet. False when the
// payload is shorter than the head (such a message is dropped).
struct VideoPayload {
    CVideoHead head;
    const char *packet = nullptr;
    int packetSize = 0;
};
bool readVideoPayload(const char *payload, int length, VideoPayload *out);

} // namespace MediaHead
