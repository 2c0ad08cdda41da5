#pragma once

// Cuts the receive stream into messages: a 9-byte head (marker, total
// length, type), then the payload. The bytes come from a reader that
// delivers exactly the count asked for (the UDT socket in the program, a
// buffer in tests and in the fuzzer).

#include <cstdint>
#include <functional>
#include <vector>

class FrameReader
{
public:
    enum class End {
        Stopped,     // keepGoing said no
        StreamEnded, // the reader failed: connection closed or lost
        BadHead,     // wrong marker or a length below the head: framing lost
    };
    // Fills exactly length bytes; false when the stream has ended.
    using Read = std::function<bool(char *buffer, int length)>;
    // One message; payload points into the reader's buffer.
    using Deliver = std::function<void(char *payload, int length, std::uint8_t type)>;

    // buffer holds the largest payload dispatched (total length up to maxFrameSize).
    FrameReader(std::vector<char> &buffer, int maxFrameSize);

    End run(const Read &read, const Deliver &deliver, const std::function<bool()> &keepGoing);

    // The head that ended the run with BadHead.
    std::int32_t badMarker() const { return badMarker_; }
    std::int32_t badLength() const { return badLength_; }

private:
    std::vector<char> &buffer_;
    int maxFrameSize_;
    std::int32_t badMarker_ = 0;
    std::int32_t badLength_ = 0;
};
