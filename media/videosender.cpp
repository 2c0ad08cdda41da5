/*
 * Encodes local pictures as H.264 and passes each resulting packet to the sink as a framed message
 * and to the recorder. open prepares the encoder for one picture size; sendCamera and sendShare
 * then lay encodeFrame_ over planar YUV and hand it to encodeAndSend, which the streams share.
 * Encoder, sequence and picture clock are thus common to them. All of this runs under
 * encoderMutex_, and the recorder takes its own lock inside it, so code holding the recorder's
 * lock must not call back into here.
 */
#include "videosender.h"

#include "mediahead.h"
#include "videorecorder.h"
#include "wire.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdio>

namespace {
struct StreamMessage {
    std::uint8_t type;
    std::uint8_t kind;
    std::uint8_t orientation; // head byte 2: the camera's codec (H.264), the share's orientation
    MediaSink::Counter counter;
};

// Document leaves the switch and takes the final return, so every path yields a value.
StreamMessage messageOf(VideoSender::Stream stream)
{
    switch (stream) {
    case VideoSender::Stream::Camera:
        return {Wire::Video, MediaHead::kCameraKind, 1, MediaSink::Counter::VideoSent};
    case VideoSender::Stream::Screen:
        return {Wire::Screen, MediaHead::kShareKind, 1, MediaSink::Counter::ShareSent};
    case VideoSender::Stream::Document:
        break;
    }
    // The document travels upside down: orientation 0.
    return {Wire::Document, MediaHead::kShareKind, 0, MediaSink::Counter::ShareSent};
}
} // namespace

VideoSender::VideoSender(MediaSink &sink, VideoRecorder &recorder)
    : sink_(sink)
    , recorder_(recorder)
{
}

VideoSender::~VideoSender()
{
    close();
}

// Called with encoderMutex_ held. A null encoder_ is what makes the send methods return 0.
// nextPts_ is left alone, so picture times keep rising over a reopen.
void VideoSender::freeEncoder()
{
    avcodec_free_context(&encoder_);
    av_frame_free(&encodeFrame_);
    av_packet_free(&encodePacket_);
    sws_freeContext(bgraScaler_);
    // sws_freeContext does not clear the pointer, and sendShare would otherwise hand the freed
    // context to sws_getCachedContext.
    bgraScaler_ = nullptr;
    width_ = 0;
    height_ = 0;
}

void VideoSender::close()
{
    std::lock_guard<std::mutex> lock(encoderMutex_);
    freeEncoder();
}

// The old encoder is gone before the arguments are checked, so a failed call leaves the sender
// closed, not on its former size.
int VideoSender::open(int width, int height, int fps, int quality)
{
    std::lock_guard<std::mutex> lock(encoderMutex_);
    freeEncoder();
    packetSeq_ = 0;
    if (width <= 0 || height <= 0 || fps <= 0)
        return 0;

    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        std::printf("h264 codec error\n");
        return 0;
    }
    encoder_ = avcodec_alloc_context3(codec);
    encodeFrame_ = av_frame_alloc();
    encodePacket_ = av_packet_alloc();
    if (!encoder_ || !encodeFrame_ || !encodePacket_) {
        freeEncoder();
        return 0;
    }
    encoder_->width = width;
    encoder_->height = height;
    // One tick per picture, which is why nextPts_ simply counts up by one: at 25 fps, pts 50 is
    // two seconds.
    encoder_->time_base = AVRational{1, fps};
    encoder_->framerate = AVRational{fps, 1};
    encoder_->codec_type = AVMEDIA_TYPE_VIDEO;
    encoder_->gop_size = fps; // one key frame a second
    // writeVideoPacket in the recorder sets dts equal to pts, which holds only while pictures are
    // not reordered.
    encoder_->max_b_frames = 0;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->bit_rate = 100000;
    // Larger quality values mean coarser pictures: 0 allows quantizers 23 to 25, 3 allows 29 to
    // 31. Rate control can move only within those three steps.
    encoder_->qmin = 2 * quality + 23;
    encoder_->qmax = 2 * quality + 25;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int opened = avcodec_open2(encoder_, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether
    // opening worked or not.
    av_dict_free(&options);
    if (opened < 0) {
        std::fprintf(stderr, "could not open video codec\n");
        freeEncoder();
        return 0;
    }

    const int bufferSize = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    if (bufferSize <= 0) {
        freeEncoder();
        return 0;
    }
    // Holds the converted picture for sendShare; camera pictures are encoded from the caller's
    // memory. For 640 x 480 it is 460800 bytes, with the same alignment of 1 that framePlanesOver
    // uses.
    encodeBuffer_.assign(static_cast<std::size_t>(bufferSize), 0);
    width_ = width;
    height_ = height;
    return 1;
}

// fn must not call open, close or a send method, which would lock the same mutex again, nor keep
// the pointer after it returns.
void VideoSender::withEncoder(const std::function<void(const AVCodecContext *, std::int64_t)> &fn) const
{
    std::lock_guard<std::mutex> lock(encoderMutex_);
    fn(encoder_, nextPts_);
}

// Returns 0 when the encoder refuses the picture or gives no packet. Otherwise the last packet
// decides: its size if it was recorded, else what the sink returned.
int VideoSender::encodeAndSend(AVFrame *frame, Stream stream)
{
    // Called with encoderMutex_ held.
    const StreamMessage message = messageOf(stream);
    frame->pts = nextPts_++;
    // After a picture of this stream was dropped on the way out, receivers
    // wait for a key frame: this one is made one.
    frame->pict_type = sink_.takeKeyFrameRequest(message.type) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // Moves the recording's video time before the encoder can answer, so a refused picture still
    // counts.
    recorder_.frameEncoding();
    const int accepted = avcodec_send_frame(encoder_, frame);
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (accepted < 0)
        return 0;

    const MediaSink::NameField senderName = sink_.senderName();
    int result = 0;
    while (avcodec_receive_packet(encoder_, encodePacket_) == 0) {
        const std::int32_t sequence = MediaHead::nextSequence(packetSeq_.load());
        packetSeq_ = sequence;
        const std::vector<char> framed = MediaHead::buildVideoMessage(
            message.type, message.kind, message.orientation, (encodePacket_->flags & AV_PKT_FLAG_KEY) != 0, sequence,
            senderName.data(), encoder_->width, encodePacket_->data, encodePacket_->size);
        result = sink_.sendMessage(framed.data(), static_cast<int>(framed.size()));
        // A picture the send path dropped was not sent.
        if (result > 0)
            sink_.countBytes(message.counter, static_cast<std::int64_t>(framed.size()));
        // A recorded packet replaces the sink's result, so the caller gets a positive size even if
        // sending failed.
        if (recorder_.writeVideoPacket(encodePacket_, stream == Stream::Screen))
            result = encodePacket_->size;
        av_packet_unref(encodePacket_);
    }
    return result;
}

void VideoSender::framePlanesOver(const std::uint8_t *yuv)
{
    // Called with encoderMutex_ held: a YUV 4:2:0 planar picture of the
    // encoder's size, planes one after another.
    av_frame_unref(encodeFrame_);
    encodeFrame_->format = AV_PIX_FMT_YUV420P;
    encodeFrame_->width = encoder_->width;
    encodeFrame_->height = encoder_->height;
    // For 640 x 480 the planes start at bytes 0, 307200 and 384000, with rows of 640, 320 and 320
    // bytes.
    av_image_fill_arrays(encodeFrame_->data, encodeFrame_->linesize, yuv, AV_PIX_FMT_YUV420P, encoder_->width,
                         encoder_->height, 1);
}

int VideoSender::sendCamera(const std::uint8_t *yuv, const PictureFilter &filter)
{
    if (!yuv)
        return 0;
    std::lock_guard<std::mutex> lock(encoderMutex_);
    if (!encoder_)
        return 0;
    // The planes point into the caller's buffer; the encoder copies them.
    framePlanesOver(yuv);
    // The filter runs with encoderMutex_ held, so it must not call back into this sender.
    if (filter)
        filter(encoder_, encodeFrame_);
    const int result = encodeAndSend(encodeFrame_, Stream::Camera);
    // Drops the pointers into the caller's buffer, which need not outlive this call.
    av_frame_unref(encodeFrame_);
    return result;
}

int VideoSender::sendShare(const std::uint8_t *bgra, Stream stream)
{
    if (!bgra || stream == Stream::Camera)
        return 0;
    std::lock_guard<std::mutex> lock(encoderMutex_);
    if (!encoder_)
        return 0;
    const int width = encoder_->width;
    const int height = encoder_->height;
    // Reuses the scaler while the size stays the same; here it only converts colours.
    bgraScaler_ = sws_getCachedContext(bgraScaler_, width, height, AV_PIX_FMT_BGRA, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!bgraScaler_)
        return 0;
    const std::uint8_t *source[1] = {bgra};
    int sourceStride[1] = {width * 4};
    // Starting at the last row with a negative stride flips the picture during conversion: at 1920
    // x 1080, from byte 8286720 in steps of -7680.
    if (stream == Stream::Document) {
        // The document picture travels upside down (orientation 0).
        source[0] = bgra + static_cast<std::ptrdiff_t>(height - 1) * width * 4;
        sourceStride[0] = -width * 4;
    }
    framePlanesOver(encodeBuffer_.data());
    sws_scale(bgraScaler_, source, sourceStride, 0, height, encodeFrame_->data, encodeFrame_->linesize);
    const int result = encodeAndSend(encodeFrame_, stream);
    av_frame_unref(encodeFrame_);
    return result;
}
