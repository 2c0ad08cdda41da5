#pragma once

// The microphone's Opus encoder and the framing of its packets as message
// type 13: frame head, the 12-byte audio head, one Opus packet.

#include "mediahead.h"

#include <cstdint>
#include <vector>

struct OpusEncoder;

// Threads: used by one thread at a time (the GUI thread's microphone callback).
class COpusEncoder
{
public:
    static constexpr int kMaxPacketBytes = 4000;

    COpusEncoder() = default;
    ~COpusEncoder();
    COpusEncoder(const COpusEncoder &) = delete;
    COpusEncoder &operator=(const COpusEncoder &) = delete;

    // The microphone's encoder: 16 kHz mono VoIP, complexity 8, 6 % expected
    // loss, voice, constrained VBR, DTX. Null when it cannot be made; free it
    // with opus_encoder_destroy.
    static OpusEncoder *createVoiceEncoder();
    // One 960-sample frame into scratch (at least kMaxPacketBytes); the
    // packet size or a negative Opus error.
    static int encodeFrame(OpusEncoder *encoder, const std::int16_t *pcm, unsigned char *scratch);

    // False when the encoder cannot be made.
    bool init();
    void release();
    bool isReady() const { return encoder_ != nullptr; }

    // One 960-sample frame into scratch (at least kMaxPacketBytes); the
    // packet size or a negative Opus error.
    int encode(const std::int16_t *pcm, unsigned char *scratch);

    // The whole type-13 message for one packet.
    static std::vector<char> buildMessage(const unsigned char *packet, int size, std::int32_t userId);

    // Encodes and sends one frame through the session's send path. Returns
    // 0 when nothing was sent, else the send's result; *packetBytes gets the
    // packet size when one was made.
    int encodeAndSend(const std::int16_t *pcm, unsigned char *scratch, std::int32_t userId,
                      int *packetBytes = nullptr);

private:
    OpusEncoder *encoder_ = nullptr;
};
