/*
 * Holds one speaker's audio in a byte ring, adds it to a shared mix with a gain that adapts to
 * clipping, and paces a periodic loop. Write appends behind the unread bytes and ReadAndMix
 * consumes from readPos, both under the ring's mutex. Decode leaves the ring alone, so its samples
 * have to be passed to Write to be heard. The pacer is independent of the ring and keeps its own
 * time budget between calls.
 */
#include "audiobuffer.h"

#include <opus/opus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

// A count of zero or less gives a ring of one frame. The capacity is a multiple of 1920 bytes, so
// the wrap never splits a 16-bit sample.
CAudioBuffer::CAudioBuffer(int frames)
    : capacity((frames > 0 ? frames : 1) * AudioFormat::kFrameBytes)
{
    buffer = new char[capacity];
    std::memset(buffer, 0, capacity);
    int error = OPUS_OK;
    decoder = opus_decoder_create(AudioFormat::kSampleRateHz, 1, &error);
    if (error != OPUS_OK) {
        std::fprintf(stderr, "opus decoder: %s\n", opus_strerror(error));
        // The ring still works without a decoder; Decode then answers OPUS_INVALID_STATE.
        decoder = nullptr;
    }
}

CAudioBuffer::~CAudioBuffer()
{
    delete[] buffer;
    if (decoder)
        opus_decoder_destroy(decoder);
}

int CAudioBuffer::Decode(const unsigned char *packet, int len, std::int16_t *pcm)
{
    if (!decoder)
        return OPUS_INVALID_STATE;
    if (!packet || len <= 0 || !pcm)
        return OPUS_BAD_ARG;
    return opus_decode(decoder, packet, len, pcm, AudioFormat::kFrameSamples, 0);
}

void CAudioBuffer::Write(const char *src, int len)
{
    // Whole samples only, and never more than the ring holds: the newest
    // bytes are the ones worth keeping.
    len &= ~1;
    if (len <= 0 || !src)
        return;
    if (len > capacity) {
        src += len - capacity;
        len = capacity;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // With a capacity of 11520, 10560 bytes queued and 1920 new ones, readPos moves on by 960 and
    // count drops to 9600, so the write fills the ring exactly.
    if (count + len > capacity) {
        readPos = (readPos + (count + len - capacity)) % capacity;
        count = capacity - len;
    }
    const int p = (readPos + count) % capacity;
    if (p + len > capacity) {
        const int head = capacity - p;
        std::memcpy(buffer + p, src, head);
        std::memcpy(buffer, src + head, len - head);
    } else {
        std::memcpy(buffer + p, src, len);
    }
    count += len;
}

void CAudioBuffer::ReadAndMix(char *mix, int len)
{
    len &= ~1;
    if (len <= 0 || !mix)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (count == 0)
        return;
    int n = PMIN(len, count);
    int offset = 0;
    if (readPos + n > capacity) {
        const int head = capacity - readPos;
        NewMix(mix, buffer + readPos, head);
        count -= head;
        readPos = 0;
        offset = head;
        n -= head;
    }
    NewMix(mix + offset, buffer + readPos, n);
    count -= n;
    readPos = (readPos + n) % capacity;
}

void CAudioBuffer::NewMix(char *dst, const char *src, int len)
{
    for (int i = 0; i + 1 < len; i += 2) {
        std::int16_t a;
        std::int16_t b;
        std::memcpy(&a, dst + i, 2);
        std::memcpy(&b, src + i, 2);
        const int s = int(a) + int(b);
        const int v = static_cast<int>(s * gain);
        std::int16_t result;
        if (v > 32767) {
            gain = 32767.0 / v;
            result = 32767;
        } else if (v < -32768) {
            gain = -32768.0 / v;
            result = -32768;
        } else {
            result = static_cast<std::int16_t>(v);
        }
        std::memcpy(dst + i, &result, 2);
        // The gain carries over to the next sample and the next call; from 0.5 it rises to
        // 0.515625.
        if (gain < 1.0)
            gain += (1.0 - gain) * 0.03125;
    }
}

int CAudioBuffer::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}

double CAudioBuffer::currentGain() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return gain;
}

// ---------------------------------------------------------------------------

CAudioDelay::CAudioDelay()
    : CAudioDelay(&CAudioDelay::XTickCount,
                  [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

CAudioDelay::CAudioDelay(TickSource tick, Sleeper sleep)
    : tick_(std::move(tick)), sleep_(std::move(sleep))
{
}

int CAudioDelay::XTickCount()
{
    // A monotonic clock: a wall-clock step would stall or race the loop.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<int>(static_cast<std::uint32_t>(ms));
}

bool CAudioDelay::Delay(int period)
{
    if (first) {
        first = false;
        lastTick = tick_();
        return true;
    }
    // With an empty budget, a period of 60 and 50 ms elapsed, 10 ms remain and are slept; after
    // 130 ms the budget is -70 and the call returns true.
    budget += period;
    const int now = tick_();
    // Unsigned difference: correct across the 32-bit wrap.
    budget -= static_cast<int>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastTick));
    // Taken before the sleep, so the next difference includes the time slept and any oversleeping
    // is made up.
    lastTick = now;
    if (budget <= 0)
        return budget <= -period;
    sleep_(budget);
    return false;
}
