#pragma once

// The receiving side of a codec channel: the gate that takes frames in
// sequence (or at a key frame after a gap), a short queue, the channel's
// display thread and its decoders (MPEG-4 Part 2, H.264, HEVC).
//
// Threads: HandleVideoFrame / HandleScreenFrame run on the receive thread
// and only queue (queueMutex_). The display thread takes the items off the
// queue and hands each to the channel (ItemHandler), which decodes it with
// decodeCamera / decodeShare on that thread. stop() wakes and joins the
// thread; the decoders are freed only after it (closeDecoders).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

// One received frame waiting in a channel's queue.
struct CVideoData {
    CVideoData() = default;
    ~CVideoData() { av_buffer_unref(&buffer); }
    CVideoData(const CVideoData &) = delete;
    CVideoData &operator=(const CVideoData &) = delete;

    // Copies size bytes of data, followed by the decoder's padding (zeros),
    // into a buffer from pool when it fits there (else one of its own); false
    // when there is no memory. pool may be null.
    bool fill(AVBufferPool *pool, int poolBufferSize, const char *data, int size);
    const std::uint8_t *bytes() const { return buffer ? buffer->data : nullptr; }

    // The packet and its padding; the decoder takes a reference to it, not a copy.
    AVBufferRef *buffer = nullptr;
    int size = 0;
    int codec = 0;    // head byte 2: codec (camera) or orientation (screen, document)
    int sequence = 0;
    bool key = false;
};

class VideoReceiver
{
public:
    // Queue limits: a queue that already holds more than this drops the newest frame.
    static constexpr int kCameraQueueLimit = 10;
    static constexpr int kShareQueueLimit = 5;
    // Items of this size or more are dropped unseen by the display thread.
    static constexpr int kMaxQueuedItemSize = 500000;

    // The largest picture a channel decodes; a larger one is refused before
    // the decoder takes memory for it, with a line on standard output. The
    // sender chooses the size: without a limit a stream could make a tile
    // hold pictures of any size.
    struct PictureLimit {
        int longSide;
        int shortSide;
        bool fits(int width, int height) const
        {
            return width > 0 && height > 0 && std::max(width, height) <= longSide
                   && std::min(width, height) <= shortSide;
        }
    };
    // A camera's largest picture, 1920 x 1080 (either way round), for the
    // video wall's tiles and the network camera's preview.
    static constexpr PictureLimit kCameraLimit{1920, 1080};
    // A shared screen or document area: a 4K desktop.
    static constexpr PictureLimit kShareLimit{4096, 2160};
    // Without a frame for this long the stream has ended: the decoder and
    // what it holds for its pictures are freed (they come back with the
    // next frame, which then waits for a key frame to show).
    static constexpr std::chrono::seconds kStreamEndedAfter{5};

    // What the display thread does with each item taken off the queue.
    using ItemHandler = std::function<void(const CVideoData &item)>;
    // One decoded picture: the decoder it came from, the picture (display thread).
    using PictureHandler = std::function<void(AVCodecContext *decoder, AVFrame *picture)>;

    VideoReceiver();
    ~VideoReceiver();
    VideoReceiver(const VideoReceiver &) = delete;
    VideoReceiver &operator=(const VideoReceiver &) = delete;

    // ---- the gate and the queue (receive thread) ----
    int HandleVideoFrame(const char *data, int size, std::atomic<std::int64_t> &lostCount,
                         std::atomic<std::int64_t> &overflowCount, int seq, int key, int codec,
                         std::atomic<std::int64_t> &lostInterval);
    int HandleScreenFrame(const char *data, int size, int seq, int key, int orientation);
    int queuedFrames() const;

    // ---- decoders ----
    // Prepares the three decoders once; nothing once the display thread
    // runs. Each opens when first selected.
    void decode_init_videoCodec();
    // 0 MPEG-4, 1 H.264, 2 HEVC; others keep the current one. Before the
    // display thread starts, or on it.
    void SelectCodec(int codec);
    void decode_init(int codec);
    void closeDecoders();        // after stop()

    // ---- picture memory ----
    // Before the display thread starts.
    void setPictureLimit(PictureLimit limit) { limit_ = limit; }
    void setStreamEndDelay(std::chrono::milliseconds delay) { streamEndDelay_ = delay; }
    // Whether a decoder is open now (any thread).
    bool hasOpenDecoder() const { return openDecoders_.load() > 0; }

    // ---- the display thread ----
    // Starts it once; idle: how long it sleeps between looks at an empty
    // queue; atEnd runs on the thread just before it ends; streamEnded on
    // the thread when the stream has ended (the channel frees what it holds
    // for its pictures).
    void start(std::chrono::milliseconds idle, ItemHandler handler, std::function<void()> atEnd,
               std::function<void()> streamEnded = {});
    bool started() const { return threadStarted.load(); }
    void stop();
    // On the display thread: decode one item. decodeCamera first selects the
    // decoder for the item's codec, and passes nothing to a decoder that has
    // not had a key frame yet (saying so once); decodeShare decodes H.264 and says
    // "error decode" when nothing comes out. Pictures of an unusable size
    // are not passed on.
    void decodeCamera(const CVideoData &item, const PictureHandler &onPicture);
    // The channel now shows another stream (any thread): its decoder starts
    // afresh at that stream's next key frame, and the gate joins it anew.
    void restartStream();
    void decodeShare(const CVideoData &item, const PictureHandler &onPicture);

private:
    // Queues a copy of a received packet unless the queue is over its limit;
    // a queued packet becomes the last sequence number seen.
    bool enqueueFrame(const char *data, int size, int seq, int key, int codec, int limit);
    void wakeDisplayThread();
    void loop(std::chrono::milliseconds idle, const ItemHandler &handler, const std::function<void()> &streamEnded);
    // The camera gate waits to join a stream again (takes queueMutex_).
    void joinAnew();
    // Frees the decoders (display thread); they open again when next needed.
    void freeDecoders();
    // The decoders' picture allocation: refuses a picture over the limit.
    static int allocatePicture(AVCodecContext *context, AVFrame *frame, int flags);
    bool sendPacket(const CVideoData &item);
    // The decoder of codec n, opened on first use (nullptr when it cannot open).
    AVCodecContext *openDecoder(int n);
    // Passes on every picture the decoder has; how many came out.
    int receivePictures(const PictureHandler &onPicture);

    // Packets of a camera's usual size are copied into buffers taken from
    // here and given back when the decoder lets go of them: no allocation
    // per packet once a stream runs.
    static constexpr int kPooledPacketSize = 32 * 1024;
    AVBufferPool *packetPool_ = nullptr;

    mutable std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<std::unique_ptr<CVideoData>> frameQueue;
    int lastSeq = 0;
    bool waitKeyFrame = false;
    // A camera stream is followed from its first key frame (or its first
    // frame, sequence 1); frames before it count as neither shown nor lost.
    // False again when another stream is bound or the stream ended.
    bool joined_ = false;

    std::thread displayThread_;
    std::atomic<bool> threadStarted{false};
    std::atomic<int> stopThread{0};

    // Used by the display thread only once it runs.
    AVCodecContext *decoders_[3] = {nullptr, nullptr, nullptr};
    bool decoderTried_[3] = {false, false, false};
    AVCodecContext *decoder_ = nullptr;
    std::atomic<int> decodersOpen{0};
    int codecChosen = 0;
    int currentCodec = -1;
    AVFrame *decodedFrame_ = nullptr;
    AVPacket *decodePacket_ = nullptr;
    std::atomic<int> openDecoders_{0};

    PictureLimit limit_ = kCameraLimit;
    std::chrono::milliseconds streamEndDelay_ = kStreamEndedAfter;
    // The size refused last (display thread): said once per size.
    int refusedWidth_ = 0;
    int refusedHeight_ = 0;
    // A camera decoder starts at a key frame: what comes before it (a stream
    // joined mid-way) cannot be decoded. Display thread only, but for the
    // request to start over.
    bool awaitingKeyFrame_ = true;
    bool saidAwaiting_ = false;
    std::atomic<bool> restartRequested_{false};
};
