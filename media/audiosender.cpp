/*
 * Encodes microphone frames and passes each packet on as one message; InitOpusAudio has to succeed
 * before EnCode sends anything.
 */
#include "audiosender.h"

#include <vector>

CAudioSender::CAudioSender(MediaSink &sink)
    : sink_(sink)
{
}

int CAudioSender::InitOpusAudio()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return encoder_.init() ? 1 : 0;
}

void CAudioSender::ReleaseOpusAudio()
{
    std::lock_guard<std::mutex> lock(mutex_);
    encoder_.release();
}

void CAudioSender::SetAGC(bool on)
{
    (void)on;
}

bool CAudioSender::hasEncoder() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return encoder_.isReady();
}

int CAudioSender::EnCode(const std::int16_t *pcm, unsigned char *scratch)
{
    if (!sendAudio)
        return 0;
    int packetBytes = 0;
    {
        // The lock ends before the send, so a slow send does not hold up ReleaseOpusAudio.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!encoder_.isReady())
            return 0;
        packetBytes = encoder_.encode(pcm, scratch);
    }
    if (packetBytes < 0)
        return 0;
    const std::vector<char> message = COpusEncoder::buildMessage(scratch, packetBytes, localUserId);
    const int result = sink_.sendMessage(message.data(), static_cast<int>(message.size()));
    // The bytes are counted whatever the send returned: a 100-byte packet adds 121.
    sink_.countBytes(MediaSink::Counter::AudioSent, packetBytes + 21);
    return result;
}
