#include "framereader.h"

#include "wire.h"

#include <algorithm>
#include <cstring>

FrameReader::FrameReader(std::vector<char> &buffer, int maxFrameSize)
    : buffer_(buffer), maxFrameSize_(maxFrameSize)
{
    if (static_cast<int>(buffer_.size()) < maxFrameSize_)
        buffer_.resize(static_cast<std::size_t>(maxFrameSize_));
}

FrameReader::End FrameReader::run(const Read &read, const Deliver &deliver, const std::function<bool()> &keepGoing)
{
    char head[Wire::kHeadSize];
    for (;;) {
        if (!keepGoing())
            return End::Stopped;
        if (!read(head, Wire::kHeadSize))
            return End::StreamEnded;
        CMsgHead frame;
        std::memcpy(&frame, head, sizeof(frame));
        if (frame.marker != Wire::kMarker || frame.totalLength < Wire::kHeadSize) {
            // Without a valid head the stream's framing is lost; reading on
            // would take body bytes for heads.
            badMarker_ = frame.marker;
            badLength_ = frame.totalLength;
            return End::BadHead;
        }
        int remaining = frame.totalLength - Wire::kHeadSize;
        if (frame.totalLength > maxFrameSize_) {
            // Too large to dispatch: read the body and drop it so the next
            // head is read where it really starts.
            while (remaining > 0) {
                const int chunk = std::min<int>(remaining, static_cast<int>(buffer_.size()));
                if (!read(buffer_.data(), chunk))
                    return End::StreamEnded;
                remaining -= chunk;
            }
            continue;
        }
        if (remaining > 0 && !read(buffer_.data(), remaining))
            return End::StreamEnded;
        deliver(buffer_.data(), remaining, frame.type);
    }
}
