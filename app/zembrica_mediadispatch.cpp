// Incoming video (types 12, 32, 38) on its way to the decoders. Runs on the
// receive thread: it only looks up the bindings and queues the packet; each
// decoder decodes on its own thread.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediahead.h"

#include <string>

void Zembrica::dealVideoFrame(const char *payload, int length)
{
    MediaHead::VideoPayload video;
    if (!MediaHead::readVideoPayload(payload, length, &video))
        return; // shorter than its head
    const QByteArray sender = GbkText::readField(video.head.senderName, sizeof(video.head.senderName));
    const std::string key(sender.constData(), static_cast<std::size_t>(sender.size()));
    videoBindings_.forEachDecoderOf(key, [this, &video](CFFmpgLink &decoder) {
        ++receivedVideoFrames;
        ++statusReceivedFrames;
        decoder.HandleVideoFrame(video.packet, video.packetSize, lostInTransmission, lostInProcessing,
                                 video.head.sequence, video.head.key, video.head.codec, statusLostFrames);
    });
    transfer.videoReceiveBytes += length;
}

void Zembrica::dealShareFrame(const char *payload, int length, std::uint8_t type)
{
    MediaHead::VideoPayload video;
    if (!MediaHead::readVideoPayload(payload, length, &video))
        return;
    // Our own share relayed back to us is not shown.
    if (GbkText::readFieldUnicode(video.head.senderName, sizeof(video.head.senderName)) == ownNameUnicode())
        return;
    CFFmpgLink *channel = type == Wire::Screen ? screenLink : fileLink;
    if (!channel)
        return;
    channel->HandleScreenFrame(video.packet, video.packetSize, video.head.sequence, video.head.key, video.head.codec);
    transfer.screenReceiveBytes += length;
}
