#include "videoreceiver.h"

#include <cstdio>
#include <cstring>

namespace {
// The three receive decoders by codec number (head byte 2 of camera video).
constexpr AVCodecID kDecoderIds[3] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC};
constexpr const char *kDecoderOpenErrors[3] = {"could not open mpeg4 codec\n", "could not open 264 codec\n",
                                               "could not open 265 codec\n"};

// The sender's counter wraps round; the last value must not overflow here.
bool isNextSequence(int last, int seq)
{
    return static_cast<std::uint32_t>(seq) == static_cast<std::uint32_t>(last) + 1u;
}

} // namespace

bool CVideoData::fill(AVBufferPool *pool, int poolBufferSize, const char *data, int size)
{
    av_buffer_unref(&buffer);
    this->size = 0;
    if (size < 0)
        return false;
    // Decoders read a few bytes past the end of a packet.
    const int needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
    buffer = pool && needed <= poolBufferSize ? av_buffer_pool_get(pool) : av_buffer_alloc(static_cast<std::size_t>(needed));
    if (!buffer)
        return false;
    if (size > 0)
        std::memcpy(buffer->data, data, static_cast<std::size_t>(size));
    std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    this->size = size;
    return true;
}

VideoReceiver::VideoReceiver()
    : packetPool_(av_buffer_pool_init(kPooledPacketSize, nullptr))
{
}

VideoReceiver::~VideoReceiver()
{
    stop();
    closeDecoders();
    // Freed once the last of its buffers has come back.
    av_buffer_pool_uninit(&packetPool_);
}

// ---------------------------------------------------------------------------
// The gate and the queue

bool VideoReceiver::enqueueFrame(const char *data, int size, int seq, int key, int codec, int limit)
{
    // Called with queueMutex_ held.
    if (static_cast<int>(frameQueue.size()) > limit) {
        // lastSeq stays: the next frame counts as a gap.
        std::printf("video queue full: frame dropped\n");
        return false;
    }
    auto item = std::make_unique<CVideoData>();
    if (!item->fill(packetPool_, kPooledPacketSize, data, size))
        return false;
    item->codec = codec;
    item->sequence = seq;
    item->key = key != 0;
    frameQueue.push_back(std::move(item));
    lastSeq = seq;
    return true;
}

int VideoReceiver::HandleVideoFrame(const char *data, int size, std::atomic<std::int64_t> &lostCount,
                                    std::atomic<std::int64_t> &overflowCount, int seq, int key, int codec,
                                    std::atomic<std::int64_t> &lostInterval)
{
    if (!data || size < 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (!joined_) {
            // A stream joined mid-way starts at its next key frame; what came
            // before it was not lost on the way, it was never ours to show.
            if (!(key || seq == -1 || isNextSequence(lastSeq, seq)))
                return 0;
            joined_ = true;
            waitKeyFrame = false;
        } else if (waitKeyFrame) {
            if (!key) {
                ++lostCount;
                ++lostInterval;
                return 0;
            }
            lastSeq = seq;
            waitKeyFrame = false;
        }
        if (!(isNextSequence(lastSeq, seq) || seq == -1 || key)) {
            std::printf("lost video frame\n");
            ++lostCount;
            ++lostInterval;
            lastSeq = seq;
            waitKeyFrame = true;
            return 0;
        }
        if (!enqueueFrame(data, size, seq, key, codec, kCameraQueueLimit)) {
            ++overflowCount;
            return 1;
        }
    }
    wakeDisplayThread();
    return 1;
}

void VideoReceiver::wakeDisplayThread()
{
    // After the queue's lock is let go: a display thread woken while it is
    // still held would only sleep again on the lock.
    queueWake_.notify_one();
}

void VideoReceiver::joinAnew()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    joined_ = false;
    waitKeyFrame = false;
    lastSeq = 0;
}

void VideoReceiver::restartStream()
{
    restartRequested_ = true;
    joinAnew();
}

int VideoReceiver::HandleScreenFrame(const char *data, int size, int seq, int key, int orientation)
{
    if (!data || size < 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (waitKeyFrame) {
            if (!key)
                return 0;
            waitKeyFrame = false;
        } else if (!(isNextSequence(lastSeq, seq) || seq == -1 || key)) {
            lastSeq = seq;
            waitKeyFrame = true;
            return 0;
        }
        if (!enqueueFrame(data, size, seq, key, orientation, kShareQueueLimit))
            return 1;
    }
    wakeDisplayThread();
    return 1;
}

int VideoReceiver::queuedFrames() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return static_cast<int>(frameQueue.size());
}

// ---------------------------------------------------------------------------
// Decoders

void VideoReceiver::decode_init_videoCodec()
{
    if (threadStarted || decodersOpen)
        return;
    // The decoders themselves open when a stream first needs them: a tile
    // sees one codec, and an open HEVC decoder alone holds most of a
    // megabyte (a full wall opened 72 decoders, 48 of them never used).
    decodedFrame_ = av_frame_alloc();
    decodePacket_ = av_packet_alloc();
    decodersOpen = 1;
}

AVCodecContext *VideoReceiver::openDecoder(int n)
{
    if (decoders_[n] || decoderTried_[n])
        return decoders_[n];
    decoderTried_[n] = true;
    const AVCodec *codec = avcodec_find_decoder(kDecoderIds[n]);
    AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context) {
        // One thread per channel and no frame reordering delay: a tile
        // shows each picture as soon as its packet arrives.
        context->thread_count = 1;
        // Frame threading is never asked for (the library would warn on
        // every open about the picture allocation below).
        context->thread_type = FF_THREAD_SLICE;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->opaque = this;
        context->get_buffer2 = &VideoReceiver::allocatePicture;
        if (avcodec_open2(context, codec, nullptr) < 0)
            avcodec_free_context(&context);
    }
    if (!context)
        std::fprintf(stderr, "%s", kDecoderOpenErrors[n]);
    else
        ++openDecoders_;
    decoders_[n] = context;
    return context;
}

int VideoReceiver::allocatePicture(AVCodecContext *context, AVFrame *frame, int flags)
{
    auto *self = static_cast<VideoReceiver *>(context->opaque);
    if (self && !self->limit_.fits(context->width, context->height)) {
        if (context->width != self->refusedWidth_ || context->height != self->refusedHeight_) {
            self->refusedWidth_ = context->width;
            self->refusedHeight_ = context->height;
            std::printf("video picture %dx%d refused: larger than %dx%d\n", context->width, context->height,
                        self->limit_.longSide, self->limit_.shortSide);
            std::fflush(stdout);
        }
        return AVERROR(EINVAL);
    }
    return avcodec_default_get_buffer2(context, frame, flags);
}

void VideoReceiver::freeDecoders()
{
    for (AVCodecContext *&context : decoders_) {
        if (context)
            --openDecoders_;
        avcodec_free_context(&context);
    }
    for (bool &tried : decoderTried_)
        tried = false;
    decoder_ = nullptr;
    codecChosen = 0;
    currentCodec = -1;
    refusedWidth_ = 0;
    refusedHeight_ = 0;
}

void VideoReceiver::SelectCodec(int codec)
{
    if (codec >= 0 && codec < 3 && decodersOpen)
        decoder_ = openDecoder(codec);
}

void VideoReceiver::decode_init(int codec)
{
    SelectCodec(codec);
    codecChosen = 1;
}

void VideoReceiver::closeDecoders()
{
    freeDecoders();
    av_frame_free(&decodedFrame_);
    av_packet_free(&decodePacket_);
    decodersOpen = 0;
}

bool VideoReceiver::sendPacket(const CVideoData &item)
{
    if (!decoder_ || !decodePacket_ || item.size <= 0 || !item.buffer)
        return false;
    av_packet_unref(decodePacket_);
    // A reference: the decoder keeps the packet without copying it.
    decodePacket_->buf = av_buffer_ref(item.buffer);
    if (!decodePacket_->buf)
        return false;
    decodePacket_->data = decodePacket_->buf->data;
    decodePacket_->size = item.size;
    const int sent = avcodec_send_packet(decoder_, decodePacket_);
    av_packet_unref(decodePacket_);
    return sent >= 0;
}

int VideoReceiver::receivePictures(const PictureHandler &onPicture)
{
    int pictures = 0;
    while (avcodec_receive_frame(decoder_, decodedFrame_) == 0) {
        ++pictures;
        if (limit_.fits(decodedFrame_->width, decodedFrame_->height))
            onPicture(decoder_, decodedFrame_);
        av_frame_unref(decodedFrame_);
    }
    return pictures;
}

void VideoReceiver::decodeCamera(const CVideoData &item, const PictureHandler &onPicture)
{
    const AVCodecContext *before = decoder_;
    if (item.codec != currentCodec) {
        currentCodec = item.codec;
        decode_init(item.codec);
    } else if (!codecChosen) {
        decode_init(item.codec);
    }
    if (restartRequested_.exchange(false) || decoder_ != before) {
        if (decoder_)
            avcodec_flush_buffers(decoder_);
        awaitingKeyFrame_ = true;
        saidAwaiting_ = false;
    }
    if (awaitingKeyFrame_) {
        if (!item.key) {
            // The decoder would only complain about every frame up to it.
            if (!saidAwaiting_)
                std::printf("video: joined a stream mid-way, waiting for its key frame\n");
            saidAwaiting_ = true;
            return;
        }
        awaitingKeyFrame_ = false;
    }
    // Undecodable camera packets are dropped silently.
    if (sendPacket(item))
        receivePictures(onPicture);
}

void VideoReceiver::decodeShare(const CVideoData &item, const PictureHandler &onPicture)
{
    if (!decoder_)
        decode_init(1);
    if (!sendPacket(item) || receivePictures(onPicture) == 0)
        std::printf("error decode\n");
}

// ---------------------------------------------------------------------------
// The display thread

void VideoReceiver::start(std::chrono::milliseconds idle, ItemHandler handler, std::function<void()> atEnd,
                          std::function<void()> streamEnded)
{
    bool expected = false;
    if (!threadStarted.compare_exchange_strong(expected, true))
        return;
    stopThread = 0;
    displayThread_ = std::thread([this, idle, handler = std::move(handler), atEnd = std::move(atEnd),
                                  streamEnded = std::move(streamEnded)] {
        loop(idle, handler, streamEnded);
        if (atEnd)
            atEnd();
    });
}

void VideoReceiver::loop(std::chrono::milliseconds idle, const ItemHandler &handler,
                         const std::function<void()> &streamEnded)
{
    using Clock = std::chrono::steady_clock;
    // While a stream runs, an empty queue is looked at at least this often,
    // to notice the stream's end; without a stream the thread sleeps until
    // a frame comes (a wall of idle tiles wakes nobody).
    const auto wait = std::min<std::chrono::milliseconds>(idle * 100, std::max(streamEndDelay_ / 4, idle));
    Clock::time_point lastItem = Clock::now();
    bool streaming = false;
    for (;;) {
        std::unique_ptr<CVideoData> item;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            const auto ready = [this] { return stopThread.load() || !frameQueue.empty(); };
            if (streaming)
                queueWake_.wait_for(lock, wait, ready);
            else
                queueWake_.wait(lock, ready);
            if (stopThread)
                return;
            if (!frameQueue.empty()) {
                item = std::move(frameQueue.front());
                frameQueue.pop_front();
            }
        }
        if (!item) {
            if (streaming && Clock::now() - lastItem >= streamEndDelay_) {
                streaming = false;
                joinAnew();
                freeDecoders();
                if (streamEnded)
                    streamEnded();
            }
            continue;
        }
        lastItem = Clock::now();
        streaming = true;
        if (item->size >= kMaxQueuedItemSize || !decodersOpen)
            continue;
        handler(*item);
    }
}

void VideoReceiver::stop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopThread = 1;
        queueWake_.notify_all();
    }
    if (displayThread_.joinable())
        displayThread_.join();
}
