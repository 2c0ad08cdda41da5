#pragma once

// Live conference audio is 16 kHz mono signed 16-bit; one frame is 960
// samples (1920 bytes, 60 ms).

#include <cstdint>
#include <functional>
#include <mutex>

struct OpusDecoder;

namespace AudioFormat {
inline constexpr int kSampleRateHz = 16000;
inline constexpr int kFrameSamples = 960;
inline constexpr int kFrameBytes = kFrameSamples * 2;
inline constexpr int kBlockSamples = 160; // 10 ms, the cancellers' block
inline constexpr int kSpeakerRingFrames = 6;

// The largest sample of a frame, at least 0 (the level meters).
inline int peakLevel(const std::int16_t *frame)
{
    int peak = 0;
    for (int i = 0; frame && i < kFrameSamples; ++i)
        peak = frame[i] > peak ? frame[i] : peak;
    return peak;
}
} // namespace AudioFormat

// One speaker's ring of decoded audio with its own Opus decoder and the
// adaptive gain of the mixer.
//
// Threads: Write comes from the receive thread (remote speakers) or the GUI
// thread (the microphone), ReadAndMix from the mixing thread; the ring's
// mutex serialises them. Decode is only called by the receive thread and
// uses the decoder without the mutex.
class CAudioBuffer
{
public:
    explicit CAudioBuffer(int frames);
    ~CAudioBuffer();
    CAudioBuffer(const CAudioBuffer &) = delete;
    CAudioBuffer &operator=(const CAudioBuffer &) = delete;

    // One Opus packet into at most 960 samples (no FEC); the number of
    // samples decoded or a negative Opus error.
    int Decode(const unsigned char *packet, int len, std::int16_t *pcm);

    // Appends len bytes; when they do not fit, the oldest bytes give way.
    void Write(const char *src, int len);
    // Mixes up to len queued bytes into mix and removes them from the ring;
    // bytes of mix beyond what was queued stay as they were.
    void ReadAndMix(char *mix, int len);

    static int PMIN(int a, int b) { return a < b ? a : b; }

    int queuedBytes() const;
    int capacityBytes() const { return capacity; }
    double currentGain() const;

private:
    // The adaptive-gain sum of two sample runs: a clipping sum lowers the
    // gain to exactly full scale, which then recovers by 1/32 of its gap per sample.
    void NewMix(char *dst, const char *src, int len);

    char *buffer = nullptr;
    int count = 0;
    int readPos = 0;
    int capacity = 0;
    double gain = 1.0;
    mutable std::mutex mutex;
    OpusDecoder *decoder = nullptr;
};

// The millisecond pacer of a loop with a fixed period. It keeps the period
// on average: a late cycle is made up by shorter sleeps, and a loop a whole
// period or more behind is told to skip cycles. Owned by one loop.
class CAudioDelay
{
public:
    using TickSource = std::function<int()>;
    using Sleeper = std::function<void(int milliseconds)>;

    // The monotonic clock and a real sleep.
    CAudioDelay();
    // Tests drive the pacer with their own clock.
    CAudioDelay(TickSource tick, Sleeper sleep);

    // Milliseconds of the monotonic clock, truncated to 32 bits (differences
    // stay right across the wrap).
    static int XTickCount();

    // Paces one cycle; true means "at least one period behind: skip this cycle".
    bool Delay(int period);

    int budgetMs() const { return budget; }

private:
    TickSource tick_;
    Sleeper sleep_;
    int lastTick = 0;
    bool first = true;
    int budget = 0;
};
