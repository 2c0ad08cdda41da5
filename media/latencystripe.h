#pragma once

// A small binary stripe in the top-left corner of a picture's luma plane:
// eight 16x16 blocks, bright for a one bit and dark for a zero, most
// significant first. The simulated crowd paints the position of each picture
// in its looped clip there; a benchmark run of the program reads it back
// after decoding to tell how long the picture took from send to draw. The
// blocks survive H.264 at camera quality.

#include <cstdint>

namespace LatencyStripe {

inline constexpr int kBits = 8;
inline constexpr int kBlock = 16;
inline constexpr int kWidth = kBits * kBlock;
inline constexpr std::uint8_t kBright = 235;
inline constexpr std::uint8_t kDark = 16;

inline void paint(std::uint8_t *luma, int stride, std::uint8_t value)
{
    for (int bit = 0; bit < kBits; ++bit) {
        const std::uint8_t level = (value >> (kBits - 1 - bit)) & 1 ? kBright : kDark;
        for (int y = 0; y < kBlock; ++y) {
            std::uint8_t *row = luma + y * stride + bit * kBlock;
            for (int x = 0; x < kBlock; ++x)
                row[x] = level;
        }
    }
}

// The value of a stripe in a picture at least kWidth x kBlock; only the
// middle of each block is read, where the codec's edges do not reach.
inline std::uint8_t read(const std::uint8_t *luma, int stride)
{
    std::uint8_t value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        int sum = 0;
        for (int y = 4; y < kBlock - 4; ++y) {
            const std::uint8_t *row = luma + y * stride + bit * kBlock;
            for (int x = 4; x < kBlock - 4; ++x)
                sum += row[x];
        }
        const int mean = sum / ((kBlock - 8) * (kBlock - 8));
        value = static_cast<std::uint8_t>((value << 1) | (mean > (kBright + kDark) / 2 ? 1 : 0));
    }
    return value;
}

} // namespace LatencyStripe

namespace LatencyStripe {

// The crowd's schedule: picture n of its endless send goes out at wall-clock
// millisecond n * kFrameMs and shows position n % kClipFrames of the clip.
inline constexpr int kFrameMs = 50;
inline constexpr int kClipFrames = 40;

// Milliseconds from the send of the picture showing position to drawnMs
// (wall clock): the latest send of that position not after drawnMs. Good
// for delays below one loop of the clip (2 s); -1 for a position that is
// not in the clip.
inline long long sendToDrawMs(int position, long long drawnMs)
{
    if (position < 0 || position >= kClipFrames)
        return -1;
    const long long slot = drawnMs / kFrameMs;
    const long long back = ((slot - position) % kClipFrames + kClipFrames) % kClipFrames;
    return drawnMs - (slot - back) * kFrameMs;
}

} // namespace LatencyStripe
