#include "convif.h"

#include "ffmpeglink.h"
#include "mediahead.h"
#include "rtspaddress.h"
#include "wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cstdio>
#include <mutex>

namespace {

// Codec byte of the video head; -1 for a codec receivers cannot decode.
int codecByteOf(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
        return 1;
    case AV_CODEC_ID_MPEG4:
        return 0;
    case AV_CODEC_ID_HEVC:
        return 2;
    default:
        return -1;
    }
}

constexpr int kMaxUrlBytes = 499;

} // namespace

COnvif::COnvif(NetworkCameraHost &host)
    : host_(host)
{
}

COnvif::~COnvif()
{
    exit();
}

// ---------------------------------------------------------------------------
// GUI thread

void COnvif::open(const QByteArray &url)
{
    if (isOpen_) {
        host_.showNotice(QStringLiteral("监控摄像头已经正在打开"));
        return;
    }
    // A reader that ended by itself is still to be joined, its preview freed.
    stopReader();
    previewLink_.reset();

    isOpen_ = true;
    stopReader_ = false;
    url_.clear();
    previewLink_ = std::make_unique<CFFmpgLink>(&host_.mediaSink());
    previewLink_->SetWindowID(host_.localPreviewWindow());
    previewLink_->decode_init_videoCodec();
    previewLink_->drawEnabled = true;
    host_.networkCameraOpened();
    open_rtsp(url);
}

int COnvif::open_rtsp(const QByteArray &url)
{
    url_ = url.left(kMaxUrlBytes).toStdString();
    readerThread_ = std::thread([this] { OnGetIPCameraThread(); });
    return 0;
}

void COnvif::close()
{
    host_.showNotice(QStringLiteral("监控摄像头正在关闭"));
    stopReader();
    previewLink_.reset();
    // Cleared before the local camera comes back, which it does only while
    // the network camera is closed.
    isOpen_ = false;
    host_.restoreLocalCamera();
}

void COnvif::exit()
{
    stopReader();
    previewLink_.reset();
    isOpen_ = false;
}

void COnvif::stopReader()
{
    stopReader_ = true;
    if (readerThread_.joinable())
        readerThread_.join();
}

// ---------------------------------------------------------------------------
// The reader thread

int COnvif::interrupted(void *self)
{
    // Every blocking wait of the demuxer polls this: a stop request ends it.
    return static_cast<COnvif *>(self)->stopReader_.load() ? 1 : 0;
}

void COnvif::OnGetIPCameraThread()
{
    static std::once_flag networkReady;
    std::call_once(networkReady, [] { avformat_network_init(); });

    AVFormatContext *input = avformat_alloc_context();
    if (input) {
        input->interrupt_callback.callback = &COnvif::interrupted;
        input->interrupt_callback.opaque = this;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "buffer_size", "5024000", 0);
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "timeout",
                std::to_string(std::chrono::microseconds(kSocketTimeout).count()).c_str(), 0);
    // The address comes from the user or the settings: it may reach the
    // camera over these and nothing else (no files, no other protocols).
    av_dict_set(&options, "protocol_whitelist", "rtsp,rtp,tcp,udp,tls", 0);
    int result = input ? avformat_open_input(&input, url_.c_str(), nullptr, &options) : -1;
    av_dict_free(&options);
    if (result >= 0)
        result = avformat_find_stream_info(input, nullptr);
    if (result < 0) {
        // A stop asked for meanwhile is no fault of the address.
        if (!stopReader_) {
            host_.disableAutoStart();
            host_.showNotice(QStringLiteral("rtsp地址错误或用户名和密码不正确 "));
        }
        endReader(input);
        return;
    }
    host_.showNotice(QStringLiteral("监控摄像机正常打开，正在获取数据流 "));
    // The description names the address: never with its credentials.
    const QByteArray shown = RtspAddress::redacted(QString::fromLatin1(url_.c_str())).toLatin1();
    av_dump_format(input, 0, shown.constData(), 0);

    int streamIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            streamIndex = static_cast<int>(i);
    }
    int codecByte = -1;
    if (streamIndex >= 0) {
        codecByte = codecByteOf(input->streams[streamIndex]->codecpar->codec_id);
        if (codecByte < 0) {
            // Receivers decode MPEG-4, H.264 and HEVC only: anything else is not sent.
            host_.writeLog(QStringLiteral("network camera video in %1 is not forwarded")
                               .arg(QString::fromLatin1(avcodec_get_name(input->streams[streamIndex]->codecpar->codec_id))));
            streamIndex = -1;
        }
    }
    if (streamIndex >= 0)
        readPackets(input, streamIndex, codecByte);
    endReader(input);
}

void COnvif::readPackets(AVFormatContext *input, int streamIndex, int codecByte)
{
    AVPacket *packet = av_packet_alloc();
    while (packet && !stopReader_) {
        const int result = av_read_frame(input, packet);
        if (result == AVERROR(EAGAIN))
            continue;
        if (result < 0) {
            if (!stopReader_) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {};
                av_strerror(result, text, sizeof(text));
                std::fprintf(stderr, "Could not read frame (error '%s')\n", text);
            }
            break;
        }
        if (packet->stream_index == streamIndex)
            forward(*packet, codecByte);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void COnvif::endReader(AVFormatContext *input)
{
    if (input)
        avformat_close_input(&input);
    if (previewLink_)
        previewLink_->ReleaseDrawing();
    isOpen_ = false;
    host_.networkCameraEnded();
}

void COnvif::forward(const AVPacket &packet, int codecByte)
{
    const int size = packet.size;
    if (size <= 0)
        return;
    if (size > kMaxForwardedPacket) {
        host_.writeLog(QStringLiteral("network camera packet of %1 bytes dropped (larger than a message may be)").arg(size));
        return;
    }
    const std::int32_t sequence = MediaHead::nextSequence(forwardSeq_.load());
    forwardSeq_ = sequence;
    if (previewLink_ && previewLink_->decode_video(reinterpret_cast<const char *>(packet.data), size, codecByte,
                                                   (packet.flags & AV_PKT_FLAG_KEY) != 0)
                            > 0)
        ++previewPictures_;

    MediaSink &sink = host_.mediaSink();
    const MediaSink::NameField name = sink.senderName();
    std::vector<char> message =
        MediaHead::buildVideoMessage(Wire::Video, MediaHead::kCameraKind, static_cast<std::uint8_t>(codecByte),
                                     (packet.flags & AV_PKT_FLAG_KEY) != 0, sequence, name.data(), 0, packet.data, size);
    // The camera's own packets carry no size code.
    message[Wire::kHeadSize + offsetof(CVideoHead, sizeCode)] = 0;
    // A packet the send path dropped was not sent.
    if (sink.sendMessage(message.data(), static_cast<int>(message.size())) > 0)
        sink.countBytes(MediaSink::Counter::VideoSent, static_cast<std::int64_t>(message.size()));
}
