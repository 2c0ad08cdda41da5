#pragma once

// A camera frame as the driver hands it (YUYV 4:2:2, YUV 4:2:0 planar,
// NV12 or MJPEG) turned into the YUV 4:2:0 planar picture that the preview
// and the encoder take: Y plane with stride width, then U and V with stride
// width / 2. Source and destination have the same size.
//
// Threads: one converter per capture thread; not shared. Its scalers and
// its MJPEG decoder are made on first use and kept for the thread's life
// (a camera delivers one size and format until it is reopened).

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// What a camera delivers.
enum class CameraFormat { Invalid = 0, Yuyv422, Yuv420, Nv12, Mjpeg };

class CameraConverter
{
public:
    // Added to the level of every message of the MJPEG decoder: past the
    // most detailed level (trace, 56) and within the byte the library's
    // printer reads the level from.
    static constexpr int kSilencedLogOffset = 64;

    CameraConverter() = default;
    ~CameraConverter();
    CameraConverter(const CameraConverter &) = delete;
    CameraConverter &operator=(const CameraConverter &) = delete;

    // Decodes one MJPEG frame into packed 24-bit RGB of its decoded size
    // (stride width * 3). 0 on success with the size in width and height,
    // negative when nothing could be decoded or the picture is larger than
    // rgbCapacity bytes.
    int MJPEG2RGB(const std::uint8_t *jpeg, int length, std::uint8_t *rgb, int rgbCapacity, int *width,
                  int *height);
    int RGB24_TO_YUV420P(const std::uint8_t *rgb, std::uint8_t *yuv, int width, int height);
    // Decodes one MJPEG frame straight into the YUV 4:2:0 picture (one
    // conversion from the decoder's picture, no RGB between): what the
    // capture thread shows and sends. 0 on success; negative when nothing
    // could be decoded or the picture is not width x height.
    int MJPEG_TO_YUV420P(const std::uint8_t *jpeg, int length, std::uint8_t *yuv, int width, int height);
    // A packed 4:2:2 frame, or a 4:2:0 planar one when the source format says so.
    int YUYV422_TO_YUV420P(const std::uint8_t *frame, std::uint8_t *yuv, int width, int height,
                           CameraFormat sourceFormat);
    // An NV12 frame whose rows are stride bytes apart (0: width), the
    // interleaved chroma rows following the luma rows.
    int NV12_TO_YUV420P(const std::uint8_t *nv12, std::uint8_t *yuv, int width, int height, int stride = 0);

    // Bytes of one driver frame of that format and size (0 for MJPEG, whose
    // frames vary).
    static int frameBytes(CameraFormat format, int width, int height);

private:
    int convert(SwsContext *&scaler, AVPixelFormat sourceFormat, const std::uint8_t *const sourcePlanes[4],
                const int sourceStrides[4], std::uint8_t *yuv, int width, int height, int flags);
    // A source whose planes lie one after another without padding.
    int convertPacked(SwsContext *&scaler, AVPixelFormat sourceFormat, const std::uint8_t *source, std::uint8_t *yuv,
                      int width, int height, int flags);

    // Decodes one MJPEG frame into jpegPicture_ (unref it after use); false
    // when nothing came out.
    bool decodeJpeg(const std::uint8_t *jpeg, int length);
    // A scaler from the decoded picture's format to target at the same size,
    // told when the picture uses the full range of values.
    SwsContext *jpegScalerTo(SwsContext *&scaler, AVPixelFormat target, int flags);

    SwsContext *yuyvScaler_ = nullptr;
    SwsContext *jpegYuvScaler_ = nullptr;
    SwsContext *rgbScaler_ = nullptr;
    SwsContext *nv12Scaler_ = nullptr;
    SwsContext *jpegScaler_ = nullptr;
    AVCodecContext *jpegDecoder_ = nullptr;
    AVFrame *jpegPicture_ = nullptr;
    AVPacket *jpegPacket_ = nullptr;
};
