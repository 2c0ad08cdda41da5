// Channel 0's microphone sender: Opus encoding and message type 13.
#include "ffmpeglink.h"

#include "opusencoder.h"

#include <opus/opus.h>

int CFFmpgLink::InitOpusAudio()
{
    ReleaseOpusAudio();
    opusEncoder = COpusEncoder::createVoiceEncoder();
    return opusEncoder ? 1 : 0;
}

void CFFmpgLink::SetAGC(bool on)
{
    // The encoder has no gain control to switch; kept for its callers.
    (void)on;
}

int CFFmpgLink::EnCode(const std::int16_t *pcm, unsigned char *scratch)
{
    if (!sendAudio || !opusEncoder)
        return 0;
    const int n = COpusEncoder::encodeFrame(opusEncoder, pcm, scratch);
    if (n < 0)
        return 0;
    const std::vector<char> message = COpusEncoder::buildMessage(scratch, n, localUserId);
    const int result = sink_.sendMessage(message.data(), static_cast<int>(message.size()));
    sink_.countBytes(MediaSink::Counter::AudioSent, n + 21);
    return result;
}
