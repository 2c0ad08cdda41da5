#pragma once

// The camera's owner in the media library's tests, and the pictures it
// sent read back: a host with its own channel 0 whose sink records every
// message, and a decoder for the H.264 packets in them.

#include "camerahost.h"
#include "ffmpeglink.h"
#include "mediatestsupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <mutex>
#include <vector>

namespace cameratest {

// Lines a camera reports from any of its threads, read back by the test.
class RecordedLines
{
public:
    void add(const QString &line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.append(line);
    }
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

class FakeCameraHost : public CameraHost
{
public:
    FakeCameraHost() { channel.sendVideo = 1; }

    CFFmpgLink &cameraChannel() override { return channel; }
    std::atomic<int> &cameraFrameRate() override { return frameRate; }
    int cameraBitrateLimitKbps() const override { return limitKbps; }
    std::int64_t cameraBytesThisSecond() const override { return bytesThisSecond; }
    bool mjpegSetting() const override { return mjpeg; }
    void writeLog(const QString &line) override { log_.add(line); }
    void storeCameraSize(const QString &sizeText) override { storedSizes_.add(sizeText); }

    QStringList log() const { return log_.all(); }
    QStringList storedSizes() const { return storedSizes_.all(); }

    mediatest::FakeMediaSink sink;
    CFFmpgLink channel{&sink};
    std::atomic<int> frameRate{20};
    std::atomic<int> limitKbps{0};
    std::atomic<std::int64_t> bytesThisSecond{0};
    std::atomic<bool> mjpeg{false};

private:
    RecordedLines log_;
    RecordedLines storedSizes_;
};

// The last picture the packets decode to, as YUV 4:2:0 planar of its size;
// empty when none decodes.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> yuv;
};

inline DecodedPicture decodeLast(const std::vector<std::vector<char>> &packets, AVCodecID codecId = AV_CODEC_ID_H264)
{
    DecodedPicture result;
    const AVCodec *codec = avcodec_find_decoder(codecId);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    if (!decoder || avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        return result;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            result.width = frame->width;
            result.height = frame->height;
            result.yuv.resize(static_cast<std::size_t>(frame->width * frame->height * 3 / 2));
            std::uint8_t *planes[4] = {};
            int strides[4] = {};
            av_image_fill_arrays(planes, strides, result.yuv.data(), AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
            av_image_copy(planes, strides, const_cast<const std::uint8_t **>(frame->data), frame->linesize,
                          static_cast<AVPixelFormat>(frame->format), frame->width, frame->height);
            av_frame_unref(frame);
        }
    };
    for (const std::vector<char> &data : packets) {
        std::vector<std::uint8_t> padded(data.begin(), data.end());
        padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(data.size());
        if (avcodec_send_packet(decoder, packet) == 0)
            take();
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return result;
}

// Mean absolute difference over all three planes of two YUV 4:2:0
// pictures of that size (a swapped or shifted chroma plane shows too).
inline double pictureDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b, int width,
                                int height)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 2;
    if (a.size() < pixels || b.size() < pixels)
        return 255.0;
    double total = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        total += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return total / static_cast<double>(pixels);
}

} // namespace cameratest
