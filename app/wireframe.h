#pragma once

// The frame of the conference protocol and what every record shares.
// Everything travels over one UDT stream as frames: int32 marker, int32
// total length (head included), uint8 type, payload. All integers are
// little-endian, text fields are GBK, NUL-padded, and a field that holds
// exactly its width has no NUL. The message types and their records are in
// wire.h (the login and list records the session keeps in sessionrecords.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire records are laid out for a little-endian host");

namespace Wire {

inline constexpr std::int32_t kMarker = 0x0000FFF9;
inline constexpr int kHeadSize = 9;
inline constexpr int kMaxFrameSize = 500000;
inline constexpr int kNameSize = 30;
// A fixed 30-byte GBK name field, copied by value.
using NameField = std::array<char, kNameSize>;
inline constexpr int kMaxChatText = 1000;
inline constexpr std::uint8_t kNoWindow = 255;
inline constexpr int kLastVideoWindow = 28;

// Stream kinds of the selection records (types 14, 26, 39).
enum StreamKind : std::uint8_t { KindVideo = 0, KindAudio = 1, KindDocument = 2, KindScreen = 3 };

} // namespace Wire

#pragma pack(push, 1)

struct CMsgHead {
    std::int32_t marker;
    std::int32_t totalLength;
    std::uint8_t type;
};

#pragma pack(pop)

static_assert(sizeof(CMsgHead) == 9);

namespace Wire {

// One framed message, ready to send.
std::vector<char> buildFrame(std::uint8_t type, const void *payload, std::size_t length);

template <typename Record>
std::vector<char> buildFrame(std::uint8_t type, const Record &record)
{
    return buildFrame(type, &record, sizeof(Record));
}

// Copies a record out of a received payload; bytes the payload lacks read as zero.
template <typename Record>
Record readRecord(const char *payload, int length)
{
    Record record;
    std::memset(static_cast<void *>(&record), 0, sizeof(Record));
    if (payload && length > 0)
        std::memcpy(static_cast<void *>(&record), payload,
                    static_cast<std::size_t>(length) < sizeof(Record) ? static_cast<std::size_t>(length) : sizeof(Record));
    return record;
}

// Copies a whole fixed field (30 bytes of a name) regardless of NULs.
inline void copyName(char *destination, const char *source)
{
    std::memcpy(destination, source, kNameSize);
}

} // namespace Wire
