#pragma once

// The sending side of a codec channel: H.264 encoding of local pictures and
// each packet sent as one framed media message (types 12, 32, 38) through
// the owner's sink, counted, and handed to the channel's recording.
//
// Threads: open and the encoders may be called from the camera's capture
// thread, a grabber's capture thread and the GUI thread; the encoder is used
// under encoderMutex_ only. The recording reads it under the same lock
// (withEncoder).

#include "mediasink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

class VideoRecorder;

class VideoSender
{
public:
    // The three video streams of the local user, each with its message type.
    enum class Stream { Camera, Screen, Document };
    // Runs on the outgoing camera picture before it is encoded.
    using PictureFilter = std::function<void(AVCodecContext *encoder, AVFrame *picture)>;

    // recorder: the channel's recording, handed every packet while it records.
    VideoSender(MediaSink &sink, VideoRecorder &recorder);
    ~VideoSender();
    VideoSender(const VideoSender &) = delete;
    VideoSender &operator=(const VideoSender &) = delete;

    // Opens (or reopens) the encoder for one picture size; the sequence
    // restarts and the next packet is a key frame. 1 on success, 0 when the
    // encoder is missing or cannot be opened (nothing is sent then).
    int open(int width, int height, int fps, int quality);
    void close();

    // A YUV 4:2:0 planar camera picture of the encoder's size (type 12).
    int sendCamera(const std::uint8_t *yuv, const PictureFilter &filter);
    // A 32-bit BGRA picture of the encoder's size, width * 4 bytes per row:
    // the screen (type 32), or the document area, sent upside down (type 38).
    int sendShare(const std::uint8_t *bgra, Stream stream);

    int width() const { return width_.load(); }
    int height() const { return height_.load(); }
    std::int32_t packetSequence() const { return packetSeq_.load(); }

    // Runs fn with the encoder (null while none is open) and the
    // presentation time of the next picture, under the encoder's lock.
    void withEncoder(const std::function<void(const AVCodecContext *encoder, std::int64_t nextPts)> &fn) const;

private:
    int encodeAndSend(AVFrame *frame, Stream stream);
    // Lays the encoder's input frame over a YUV 4:2:0 picture of its size.
    void framePlanesOver(const std::uint8_t *yuv);
    void freeEncoder();

    MediaSink &sink_;
    VideoRecorder &recorder_;
    mutable std::mutex encoderMutex_;
    AVCodecContext *encoder_ = nullptr;
    AVFrame *encodeFrame_ = nullptr;
    AVPacket *encodePacket_ = nullptr;
    std::vector<std::uint8_t> encodeBuffer_;
    SwsContext *bgraScaler_ = nullptr;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::int64_t nextPts_ = 0;
    std::atomic<std::int32_t> packetSeq_{0};
};
