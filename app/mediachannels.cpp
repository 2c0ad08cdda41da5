#include "mediachannels.h"

#include "ffmpeglink.h"

MediaChannels::MediaChannels(MediaSink *sink)
    : video_(std::make_unique<CFFmpgLink>(sink))
    , screen_(std::make_unique<CFFmpgLink>(sink))
    , document_(std::make_unique<CFFmpgLink>(sink))
{
    video_->InitOpusAudio();
    video_->encode_init_audio();
    screen_->encode_init_audio();
}

// Freed in reverse order: the document channel first, the camera channel last.
MediaChannels::~MediaChannels() = default;

void MediaChannels::closeAll()
{
    for (CFFmpgLink *channel : {video_.get(), screen_.get(), document_.get()})
        channel->Close();
}
