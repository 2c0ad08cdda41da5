// Incoming video (types 12, 32, 38) on its way to the decoders. Runs on the
// receive thread: it only looks up the bindings and queues the packet; each
// decoder decodes on its own thread.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediahead.h"
#include "wire.h"

#include <string>

void Zembrica::dealVideoFrame(const char *payload, int length)
{
    MediaHead::VideoPayload video;
    if (!MediaHead::readVideoPayload(payload, length, &video))
        return; // shorter than its head
    const QByteArray sender = GbkText::readField(video.head.senderName, sizeof(video.head.senderName));
    const std::string key(sender.constData(), static_cast<std::size_t>(sender.size()));
    videoBindings_.forEachDecoderOf(key, [this, &video](CFFmpgLink &decoder) {
        ++statistics_.receivedVideoFrames;
        ++statistics_.statusReceivedFrames;
        decoder.HandleVideoFrame(video.packet, video.packetSize, statistics_.lostInTransmission,
                                 statistics_.lostInProcessing, video.head.sequence, video.head.key, video.head.codec,
                                 statistics_.statusLostFrames);
    });
    statistics_.transfer.videoReceiveBytes += length;
}

void Zembrica::dealShareFrame(const char *payload, int length, std::uint8_t type)
{
    MediaHead::VideoPayload video;
    if (!MediaHead::readVideoPayload(payload, length, &video))
        return;
    // Our own share relayed back to us is not shown.
    if (GbkText::readFieldUnicode(video.head.senderName, sizeof(video.head.senderName)) == ownNameUnicode())
        return;
    mediaChannels_.shareLink(type != Wire::Screen).HandleScreenFrame(video.packet, video.packetSize, video.head.sequence, video.head.key, video.head.codec);
    statistics_.transfer.screenReceiveBytes += length;
}
