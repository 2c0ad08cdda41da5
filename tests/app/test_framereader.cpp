// Cutting the received stream into messages.
#include "framereader.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds one message as it looks in the stream. Left at -1, totalLength is worked out, so "hi"
// gives kHeadSize + 2; another length or marker forges a bad head.
std::vector<char> frame(std::uint8_t type, const std::string &payload, int totalLength = -1,
                        std::int32_t marker = Wire::kMarker)
{
    CMsgHead head{marker, totalLength < 0 ? static_cast<std::int32_t>(payload.size()) + Wire::kHeadSize : totalLength,
                  type};
    std::vector<char> bytes(sizeof(head));
    std::memcpy(bytes.data(), &head, sizeof(head));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// What one run gave: how it ended, and the messages delivered before that.
struct Cut {
    FrameReader::End end;
    std::vector<std::string> messages; // "type:payload"
};

// Joins the pieces into one stream and lets the reader take it apart, with a small limit of 64 so
// that oversize messages are easy to make.
Cut cut(const std::vector<std::vector<char>> &pieces, int maxFrameSize = 64)
{
    std::vector<char> stream;
    for (const auto &piece : pieces)
        stream.insert(stream.end(), piece.begin(), piece.end());
    std::vector<char> buffer;
    FrameReader reader(buffer, maxFrameSize);
    std::size_t position = 0;
    Cut result;
    result.end = reader.run(
        [&](char *into, int length) {
            // All or nothing: if fewer bytes are left than asked for, the read fails and the
            // position stays put, which is how the stream ends here.
            if (static_cast<std::size_t>(length) > stream.size() - position)
                return false;
            std::memcpy(into, stream.data() + position, static_cast<std::size_t>(length));
            position += static_cast<std::size_t>(length);
            return true;
        },
        [&](char *payload, int length, std::uint8_t type) {
            // The text is built from the given length, since the payload has no terminator, and
            // copied because the reader goes on using its buffer.
            result.messages.push_back(std::to_string(type) + ":" + std::string(payload, static_cast<std::size_t>(length)));
        },
        [] { return true; });
    return result;
}

TEST(FrameReader, MessagesInOrderEmptyPayloadIncluded)
{
    const Cut result = cut({frame(25, "hi"), frame(72, ""), frame(24, "abc")});
    EXPECT_EQ(result.end, FrameReader::End::StreamEnded);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"25:hi", "72:", "24:abc"}));
}

TEST(FrameReader, OversizeMessageIsSkippedWholeAndReadingGoesOn)
{
    // 200 bytes are well above the limit of 64. That "z" still arrives shows the skip ended
    // exactly at the next head.
    const std::string big(200, 'x');
    const Cut result = cut({frame(25, "a"), frame(31, big), frame(72, "z")});
    EXPECT_EQ(result.messages, (std::vector<std::string>{"25:a", "72:z"}));
}

TEST(FrameReader, BadHeadEndsTheStream)
{
    // The third message is intact but must not appear: after a bad head the reader stops and does
    // not search for the next marker.
    const Cut wrongMarker = cut({frame(25, "a"), frame(25, "b", -1, 0x1234), frame(25, "c")});
    EXPECT_EQ(wrongMarker.end, FrameReader::End::BadHead);
    EXPECT_EQ(wrongMarker.messages, std::vector<std::string>{"25:a"});

    // The length counts the head as well, and 8 is less than the head alone, which holds marker,
    // length and type.
    const Cut shortLength = cut({frame(25, "", 8), frame(25, "c")});
    EXPECT_EQ(shortLength.end, FrameReader::End::BadHead);
    EXPECT_TRUE(shortLength.messages.empty());
}

TEST(FrameReader, MessageCutShortIsNotDelivered)
{
    std::vector<char> partial = frame(25, "hello");
    // The head still announces 5 payload bytes but 3 are left, so the payload read fails and the
    // run ends with the earlier message alone.
    partial.resize(partial.size() - 2);
    const Cut result = cut({frame(72, "1"), partial});
    EXPECT_EQ(result.end, FrameReader::End::StreamEnded);
    EXPECT_EQ(result.messages, std::vector<std::string>{"72:1"});
}

} // namespace
