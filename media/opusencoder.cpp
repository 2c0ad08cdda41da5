/*
 * Encodes voice frames with Opus and packs the packets into audio messages. init() has to succeed
 * before encode() gives packets; until then, and after release(), encode() returns an error code.
 * buildMessage() needs no encoder: it puts the audio head before the packet and lets Wire build
 * the outer frame.
 */
#include "opusencoder.h"

#include "audiobuffer.h"
#include "wire.h"

#include <opus/opus.h>

#include <cstdio>
#include <cstring>

COpusEncoder::~COpusEncoder()
{
    release();
}

bool COpusEncoder::init()
{
    // A repeated init() frees the previous encoder first; if creation then fails, isReady() is
    // false.
    release();
    int error = OPUS_OK;
    OpusEncoder *encoder = opus_encoder_create(AudioFormat::kSampleRateHz, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK || !encoder) {
        std::fprintf(stderr, "opus encoder: %s\n", opus_strerror(error));
        return false;
    }
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(8));
    opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(6));
    opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
    opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(1));
    opus_encoder_ctl(encoder, OPUS_SET_DTX(1));
    encoder_ = encoder;
    return true;
}

void COpusEncoder::release()
{
    if (encoder_)
        opus_encoder_destroy(encoder_);
    encoder_ = nullptr;
}

int COpusEncoder::encode(const std::int16_t *pcm, unsigned char *scratch)
{
    if (!encoder_)
        return OPUS_INVALID_STATE;
    if (!pcm || !scratch)
        return OPUS_BAD_ARG;
    return opus_encode(encoder_, pcm, AudioFormat::kFrameSamples, scratch, kMaxPacketBytes);
}

std::vector<char> COpusEncoder::buildMessage(const unsigned char *packet, int size, std::int32_t userId)
{
    // A negative size, such as an error from encode(), gives a message with the head alone, and
    // packet is not read. A 40-byte packet gives a payload of 12 + 40 = 52 bytes.
    if (size < 0)
        size = 0;
    std::vector<char> payload(sizeof(CAudioHead) + static_cast<std::size_t>(size), 0);
    CAudioHead head{};
    head.marker = MediaHead::kMarker;
    head.kind = MediaHead::kAudioKind;
    head.userId = userId;
    std::memcpy(payload.data(), &head, sizeof(head));
    if (size > 0)
        std::memcpy(payload.data() + sizeof(head), packet, static_cast<std::size_t>(size));
    return Wire::buildFrame(Wire::Audio, payload.data(), payload.size());
}
