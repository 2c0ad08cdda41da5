// Channel 0's microphone sender under the channel's names (CAudioSender).
#include "ffmpeglink.h"

int CFFmpgLink::InitOpusAudio()
{
    return audioSender_.InitOpusAudio();
}

void CFFmpgLink::ReleaseOpusAudio()
{
    audioSender_.ReleaseOpusAudio();
}

void CFFmpgLink::SetAGC(bool on)
{
    audioSender_.SetAGC(on);
}

int CFFmpgLink::EnCode(const std::int16_t *pcm, unsigned char *scratch)
{
    return audioSender_.EnCode(pcm, scratch);
}
