/*
 * Turns camera frames of several layouts into YUV 4:2:0 pictures of the same size, stored without
 * row padding, and JPEG frames into RGB as well. Raw frames are described as planes and strides
 * and go through convert; JPEG frames are first decoded into jpegPicture_ and scaled from there.
 * Each conversion path keeps its own scaler, so alternating between paths does not rebuild one.
 * The scalers, the decoder and its picture are reused from call to call, so calls on one object
 * must not overlap.
 */
#include "cameraconverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

CameraConverter::~CameraConverter()
{
    for (SwsContext *scaler : {yuyvScaler_, rgbScaler_, nv12Scaler_, jpegScaler_, jpegYuvScaler_})
        sws_freeContext(scaler);
    avcodec_free_context(&jpegDecoder_);
    av_frame_free(&jpegPicture_);
    av_packet_free(&jpegPacket_);
}

namespace {
// The MJPEG decoder names full-range pictures by formats the scaler keeps
// only for compatibility (and would be rebuilt for at every frame): the
// same layout under its plain name, the range told apart.
AVPixelFormat withoutRangeInName(AVPixelFormat format, bool *fullRange)
{
    *fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    default:
        *fullRange = false;
        return format;
    }
}

AVPixelFormat pixelFormatOf(CameraFormat format)
{
    switch (format) {
    case CameraFormat::Yuyv422:
        return AV_PIX_FMT_YUYV422;
    case CameraFormat::Yuv420:
        return AV_PIX_FMT_YUV420P;
    case CameraFormat::Nv12:
        return AV_PIX_FMT_NV12;
    default:
        return AV_PIX_FMT_NONE;
    }
}
} // namespace

int CameraConverter::frameBytes(CameraFormat format, int width, int height)
{
    const AVPixelFormat pixelFormat = pixelFormatOf(format);
    if (pixelFormat == AV_PIX_FMT_NONE || width <= 0 || height <= 0)
        return 0;
    // The alignment of 1 means rows without padding: 640x480 takes 614400 bytes as YUYV and 460800
    // as YUV 4:2:0 or NV12.
    return av_image_get_buffer_size(pixelFormat, width, height, 1);
}

int CameraConverter::convert(SwsContext *&scaler, AVPixelFormat sourceFormat, const std::uint8_t *const sourcePlanes[4],
                             const int sourceStrides[4], std::uint8_t *yuv, int width, int height, int flags)
{
    if (!sourcePlanes[0] || !yuv || width <= 0 || height <= 0)
        return -1;
    // The old scaler is reused while size, formats and flags match, and otherwise freed and
    // replaced; it is passed by reference so that the member follows.
    scaler = sws_getCachedContext(scaler, width, height, sourceFormat, width, height, AV_PIX_FMT_YUV420P, flags,
                                  nullptr, nullptr, nullptr);
    if (!scaler)
        return -1;
    std::uint8_t *destinationPlanes[4] = {};
    int destinationStrides[4] = {};
    // This only computes addresses inside yuv, which has to be large enough: at 640x480 the U
    // plane starts at byte 307200, V at 384000, and the picture ends at 460800.
    av_image_fill_arrays(destinationPlanes, destinationStrides, yuv, AV_PIX_FMT_YUV420P, width, height, 1);
    sws_scale(scaler, sourcePlanes, sourceStrides, 0, height, destinationPlanes, destinationStrides);
    return 0;
}

int CameraConverter::convertPacked(SwsContext *&scaler, AVPixelFormat sourceFormat, const std::uint8_t *source,
                                   std::uint8_t *yuv, int width, int height, int flags)
{
    if (!source || width <= 0 || height <= 0)
        return -1;
    std::uint8_t *planes[4] = {};
    int strides[4] = {};
    // The source has to be tightly packed, since the strides are derived from the width alone;
    // padded rows would shear the picture.
    av_image_fill_arrays(planes, strides, source, sourceFormat, width, height, 1);
    return convert(scaler, sourceFormat, planes, strides, yuv, width, height, flags);
}

int CameraConverter::YUYV422_TO_YUV420P(const std::uint8_t *frame, std::uint8_t *yuv, int width, int height,
                                        CameraFormat sourceFormat)
{
    // Any source format other than Yuv420 is read as packed YUYV, so NV12 frames belong in
    // NV12_TO_YUV420P.
    const AVPixelFormat format = sourceFormat == CameraFormat::Yuv420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422;
    return convertPacked(yuyvScaler_, format, frame, yuv, width, height, SWS_BICUBIC);
}

int CameraConverter::RGB24_TO_YUV420P(const std::uint8_t *rgb, std::uint8_t *yuv, int width, int height)
{
    return convertPacked(rgbScaler_, AV_PIX_FMT_RGB24, rgb, yuv, width, height, SWS_BICUBIC);
}

int CameraConverter::NV12_TO_YUV420P(const std::uint8_t *nv12, std::uint8_t *yuv, int width, int height, int stride)
{
    // A caller that gives no stride is taken to have rows without padding.
    if (stride <= 0)
        stride = width;
    if (!nv12 || stride < width || height <= 0)
        return -1;
    // The interleaved UV plane follows the padded Y rows: with stride 704 and 480 rows it starts
    // at byte 337920, whatever the width.
    const std::uint8_t *planes[4] = {nv12, nv12 + static_cast<std::ptrdiff_t>(stride) * height, nullptr, nullptr};
    const int strides[4] = {stride, stride, 0, 0};
    return convert(nv12Scaler_, AV_PIX_FMT_NV12, planes, strides, yuv, width, height, SWS_BICUBIC);
}

// On success the decoded picture waits in jpegPicture_ for the caller, who unreferences it once
// its pixels are used. The decoder is made at the first JPEG and kept for the next ones.
bool CameraConverter::decodeJpeg(const std::uint8_t *jpeg, int length)
{
    if (!jpeg || length <= 0)
        return false;
    if (!jpegDecoder_) {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec)
            return false;
        jpegDecoder_ = avcodec_alloc_context3(codec);
        // Damaged frames are common from webcams: the decoder's complaint
        // about each one stays out of the log (its messages are lowered
        // past every level the library prints).
        if (jpegDecoder_)
            jpegDecoder_->log_level_offset = kSilencedLogOffset;
        jpegPicture_ = av_frame_alloc();
        jpegPacket_ = av_packet_alloc();
        if (!jpegDecoder_ || !jpegPicture_ || !jpegPacket_ || avcodec_open2(jpegDecoder_, codec, nullptr) < 0) {
            avcodec_free_context(&jpegDecoder_);
            return false;
        }
    }
    // The packet points into the driver's buffer: decoded at once, never kept.
    av_packet_unref(jpegPacket_);
    jpegPacket_->data = const_cast<std::uint8_t *>(jpeg);
    jpegPacket_->size = length;
    int result = avcodec_send_packet(jpegDecoder_, jpegPacket_);
    // The packet holds no buffer reference, so this clears its fields and does not free the
    // driver's memory.
    av_packet_unref(jpegPacket_);
    if (result >= 0)
        result = avcodec_receive_frame(jpegDecoder_, jpegPicture_);
    if (result < 0) {
        // A damaged frame leaves nothing behind for the next one.
        avcodec_flush_buffers(jpegDecoder_);
        return false;
    }
    if (jpegPicture_->width <= 0 || jpegPicture_->height <= 0) {
        av_frame_unref(jpegPicture_);
        return false;
    }
    return true;
}

// Needs a decoded picture in jpegPicture_, whose size and format decide the scaler. The size stays
// the same; only the pixel format changes.
SwsContext *CameraConverter::jpegScalerTo(SwsContext *&scaler, AVPixelFormat target, int flags)
{
    const int width = jpegPicture_->width;
    const int height = jpegPicture_->height;
    bool fullRange = false;
    const AVPixelFormat format = withoutRangeInName(static_cast<AVPixelFormat>(jpegPicture_->format), &fullRange);
    SwsContext *const previous = scaler;
    scaler = sws_getCachedContext(scaler, width, height, format, width, height, target, flags, nullptr, nullptr,
                                  nullptr);
    if (scaler && scaler != previous && fullRange) {
        // JPEG pictures use the full range of values.
        int *inverse = nullptr;
        int *table = nullptr;
        int sourceRange = 0;
        int destinationRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        // The current settings are read so that they can be written back with just the source
        // range changed to 1, full range: luma then spans 0 to 255 instead of 16 to 235.
        sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &destinationRange, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(scaler, inverse, 1, table, destinationRange, brightness, contrast, saturation);
    }
    return scaler;
}

int CameraConverter::MJPEG2RGB(const std::uint8_t *jpeg, int length, std::uint8_t *rgb, int rgbCapacity, int *width,
                               int *height)
{
    if (!rgb || !decodeJpeg(jpeg, length))
        return -1;
    const int decodedWidth = jpegPicture_->width;
    const int decodedHeight = jpegPicture_->height;
    // The size is known only after decoding, so the capacity is checked here, in 64 bits so that a
    // large picture does not overflow an int: 1920x1080 needs 6220800 bytes.
    if (static_cast<long long>(decodedWidth) * decodedHeight * 3 > rgbCapacity
        || !jpegScalerTo(jpegScaler_, AV_PIX_FMT_RGB24, SWS_BILINEAR)) {
        av_frame_unref(jpegPicture_);
        return -1;
    }
    std::uint8_t *destination[4] = {rgb, nullptr, nullptr, nullptr};
    int destinationStride[4] = {decodedWidth * 3, 0, 0, 0};
    sws_scale(jpegScaler_, jpegPicture_->data, jpegPicture_->linesize, 0, decodedHeight, destination,
              destinationStride);
    // width and height are written only on success, after the pixels are in rgb.
    av_frame_unref(jpegPicture_);
    *width = decodedWidth;
    *height = decodedHeight;
    return 0;
}

int CameraConverter::MJPEG_TO_YUV420P(const std::uint8_t *jpeg, int length, std::uint8_t *yuv, int width, int height)
{
    if (!yuv || width <= 0 || height <= 0 || !decodeJpeg(jpeg, length))
        return -1;
    // A picture of another size keeps the -1 and is refused, not resized, because yuv is laid out
    // for the caller's width and height.
    int result = -1;
    // The same scaling as the other camera formats take to YUV 4:2:0.
    if (jpegPicture_->width == width && jpegPicture_->height == height
        && jpegScalerTo(jpegYuvScaler_, AV_PIX_FMT_YUV420P, SWS_BICUBIC)) {
        std::uint8_t *planes[4] = {};
        int strides[4] = {};
        av_image_fill_arrays(planes, strides, yuv, AV_PIX_FMT_YUV420P, width, height, 1);
        sws_scale(jpegYuvScaler_, jpegPicture_->data, jpegPicture_->linesize, 0, height, planes, strides);
        result = 0;
    }
    av_frame_unref(jpegPicture_);
    return result;
}
