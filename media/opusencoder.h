#pragma once

// The microphone's Opus encoder and the framing of its packets as message
// type 13: frame head, the 12-byte audio head, one Opus packet.

#include "mediahead.h"

#include <cstdint>
#include <vector>

struct OpusEncoder;

// Threads: used by one thread at a time (its owner serialises the calls).
class COpusEncoder
{
public:
    static constexpr int kMaxPacketBytes = 4000;

    COpusEncoder() = default;
    ~COpusEncoder();
    COpusEncoder(const COpusEncoder &) = delete;
    COpusEncoder &operator=(const COpusEncoder &) = delete;

    // The microphone's encoder: 16 kHz mono VoIP, complexity 8, 6 % expected
    // loss, voice, constrained VBR, DTX. False when it cannot be made.
    bool init();
    void release();
    bool isReady() const { return encoder_ != nullptr; }

    // One 960-sample frame into scratch (at least kMaxPacketBytes); the
    // packet size or a negative Opus error.
    int encode(const std::int16_t *pcm, unsigned char *scratch);

    // The whole type-13 message for one packet.
    static std::vector<char> buildMessage(const unsigned char *packet, int size, std::int32_t userId);

private:
    OpusEncoder *encoder_ = nullptr;
};
