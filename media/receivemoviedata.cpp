/*
 * Turns a peer's movie settings and packets into pictures and 16-bit stereo sound. Settings build
 * the decoders and start two worker threads; packets from the accepted sender are copied into two
 * bounded queues, and each worker empties its own queue, decodes and hands the result to the
 * display or the sound output. Consent, the decoders and each queue have their own lock, and none
 * of these is held while decoding. Decoders are shared by pointer, so a worker can finish its
 * packet on the old one while new settings put another in place.
 */
#include "receivemoviedata.h"
#include "wire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr auto kQueueWait = std::chrono::milliseconds(10);
constexpr int kMaxDelayMs = 49;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;
constexpr int kMaxSide = 16384;

// Returns an opened decoder that the caller owns, or null. describe fills in the stream's
// parameters before avcodec_open2, because the decoder reads them while it opens.
AVCodecContext *openContext(int codecId, AVMediaType type, const std::uint8_t *extra, int extraSize,
                            const std::function<void(AVCodecContext *)> &describe)
{
    const AVCodec *codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    // A codec of the wrong kind is as good as none.
    if (!codec || codec->type != type) {
        std::fprintf(stderr, "codec not found\n");
        return nullptr;
    }
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->codec_type = type;
    context->codec_id = static_cast<AVCodecID>(codecId);
    describe(context);
    // A negative size becomes 0 and one above kExtraSize is cut to it, so the copy below reads at
    // most that many bytes.
    extraSize = std::clamp(extraSize, 0, MovieWire::kExtraSize);
    if (extra && extraSize > 0) {
        // libavcodec wants extradata followed by zeroed padding, since its readers may run past
        // the end, and allocated with its own allocator, since avcodec_free_context frees it.
        context->extradata =
            static_cast<std::uint8_t *>(av_mallocz(static_cast<std::size_t>(extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata) {
            std::memcpy(context->extradata, extra, static_cast<std::size_t>(extraSize));
            context->extradata_size = extraSize;
        }
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}
} // namespace

// One opened video decoder and the frame it decodes into, freed when the last shared pointer goes.
// generation lets the video thread notice that the decoder was replaced.
struct CReceiveMovieData::VideoCodec {
    int generation = 0;
    AVCodecContext *context = nullptr;
    AVFrame *frame = nullptr;
    ~VideoCodec()
    {
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

struct CReceiveMovieData::AudioCodec {
    AVCodecContext *context = nullptr;
    AVFrame *frame = nullptr;
    int outputRate = 0;
    // Converter to 16-bit stereo, made for the input it last saw (audio thread).
    SwrContext *converter = nullptr;
    // Together with the format and rate below, this records the input the converter was built for.
    // playSound compares each frame with the three and rebuilds the converter when one differs.
    AVChannelLayout converterLayout{};
    int converterFormat = -1;
    int converterRate = 0;
    ~AudioCodec()
    {
        swr_free(&converter);
        av_channel_layout_uninit(&converterLayout);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

CReceiveMovieData::CReceiveMovieData()
    : conversionBuffer(kConversionBytes)
{
}

CReceiveMovieData::~CReceiveMovieData()
{
    // Both workers are joined here, so nothing is still using the scaler or the output frame when
    // they are freed below.
    stop();
    display_.clear();
    sws_freeContext(scaler_);
    av_frame_free(&outFrame_);
}

void CReceiveMovieData::setSoundOutput(SoundOutput output)
{
    // The audio thread reads this without a lock, so it has to be set before applySettings starts
    // the threads.
    soundOutput_ = std::move(output);
}

void CReceiveMovieData::stop()
{
    // Held through the joins, so startThreads cannot start a worker in between; afterwards it sees
    // stop_ and returns. Must not be called on a worker, which would then join itself.
    std::lock_guard<std::mutex> threads(threadsMutex_);
    stop_ = true;
    {
        std::lock_guard<std::mutex> lock(videoMutex_);
        // The wake only cuts the wait short. A worker that misses it looks at stop_ again when its
        // kQueueWait runs out.
        videoWake_.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        audioWake_.notify_all();
    }
    if (videoThread_.joinable())
        videoThread_.join();
    if (audioThread_.joinable())
        audioThread_.join();
}

void CReceiveMovieData::startThreads()
{
    std::lock_guard<std::mutex> threads(threadsMutex_);
    if (stop_)
        return;
    // The workers outlive any one decoder: later settings find them joinable and leave them
    // running. Both start even for a movie with a single stream, and the one without a decoder
    // discards what it takes from its queue.
    if (!videoThread_.joinable())
        videoThread_ = std::thread(&CReceiveMovieData::MovieVideoFrameThread, this);
    if (!audioThread_.joinable())
        audioThread_ = std::thread(&CReceiveMovieData::MovieAudioFrameThread, this);
}

// ---------------------------------------------------------------------------
// Consent

void CReceiveMovieData::acceptFrom(const QByteArray &gbkSender)
{
    // Flag and name change under one lock, so receivePacket cannot pair a new consent with the
    // previous sender.
    std::lock_guard<std::mutex> lock(consentMutex_);
    accepting_ = true;
    acceptedSender_ = gbkSender;
}

void CReceiveMovieData::acceptNothing()
{
    {
        // Consent goes first, so packets checked from here on are refused while the queues are
        // emptied. The decoders and settings stay, which lets applySettings go on with them if the
        // same movie is offered again.
        std::lock_guard<std::mutex> lock(consentMutex_);
        accepting_ = false;
        acceptedSender_.clear();
    }
    // The queues are swapped into these locals, so the packets are freed at the end of the
    // function, after the queue locks are released.
    std::deque<CMovieVideoData> video;
    std::deque<CMovieAudioData> audio;
    {
        std::lock_guard<std::mutex> lock(videoMutex_);
        video.swap(videoQueue);
    }
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        audio.swap(audioQueue);
    }
}

bool CReceiveMovieData::isAccepting() const
{
    std::lock_guard<std::mutex> lock(consentMutex_);
    return accepting_;
}

QByteArray CReceiveMovieData::acceptedSender() const
{
    std::lock_guard<std::mutex> lock(consentMutex_);
    return acceptedSender_;
}

// ---------------------------------------------------------------------------
// Opening (receive thread)

bool CReceiveMovieData::applySettings(const char *block, int length)
{
    if (!isAccepting())
        return false;
    const MovieSettings settings = MovieSettings::parse(block, length);
    {
        std::lock_guard<std::mutex> lock(codecMutex_);
        // The same movie offered again keeps its decoders: new ones would
        // start in the middle of a group of pictures.
        if (hasSettings_ && settings.sameStreams(settings_) && (videoCodec_ || audioCodec_))
            return true;
        // Recorded before the decoders are made. If none can be opened, the check above still
        // fails for the same settings, and offering them again makes another attempt.
        settings_ = settings;
        hasSettings_ = true;
    }
    sampleRate_ = settings.audioSampleRate;
    // A movie without sound drops the previous decoder, so stray audio packets are not decoded
    // with it. The video branch below does the same.
    if (settings.audioCodecId != AV_CODEC_ID_NONE) {
        decode_init_audio(settings.audioCodecId, settings.audioBitRate, settings.audioSampleRate,
                          settings.audioChannels, settings.audioExtra.data(), settings.audioExtraSize,
                          settings.audioFrameSize, settings.audioChannelLayout);
    } else {
        std::lock_guard<std::mutex> lock(codecMutex_);
        audioCodec_.reset();
    }
    if (settings.videoCodecId != AV_CODEC_ID_NONE) {
        decode_init_video(settings.videoCodecId, settings.videoWidth, settings.videoHeight,
                          settings.videoExtra.data(), settings.videoExtraSize);
    } else {
        std::lock_guard<std::mutex> lock(codecMutex_);
        videoCodec_.reset();
    }
    return true;
}

void CReceiveMovieData::decode_init_audio(int codecId, int bitRate, int sampleRate, int channels,
                                          const std::uint8_t *extra, int extraSize, int frameSize,
                                          std::uint32_t channelLayout)
{
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate || channels <= 0 || channels > kMaxChannels)
        return;
    AVCodecContext *context = openContext(codecId, AVMEDIA_TYPE_AUDIO, extra, extraSize, [&](AVCodecContext *c) {
        c->bit_rate = bitRate;
        c->sample_rate = sampleRate;
        c->frame_size = std::max(0, frameSize);
        // The layout travels as 32 bits: widened as the unsigned mask it is.
        AVChannelLayout layout{};
        // A mask is used only if it is valid and agrees with the channel count; otherwise the
        // usual layout for that count is taken. Mask 3 (front left and right) fits 2 channels, but
        // with channels at 6 it yields 2, not 6, and the default six-channel layout replaces it.
        if (channelLayout == 0 || av_channel_layout_from_mask(&layout, static_cast<std::uint64_t>(channelLayout)) < 0
            || layout.nb_channels != channels) {
            av_channel_layout_uninit(&layout);
            av_channel_layout_default(&layout, channels);
        }
        av_channel_layout_copy(&c->ch_layout, &layout);
        av_channel_layout_uninit(&layout);
    });
    if (!context)
        return;
    auto codec = std::make_shared<AudioCodec>();
    // Handed over before the frame is checked, so the early return below frees the context through
    // the destructor.
    codec->context = context;
    codec->frame = av_frame_alloc();
    codec->outputRate = sampleRate;
    if (!codec->frame)
        return;
    {
        std::lock_guard<std::mutex> lock(codecMutex_);
        // Only this swap needs the lock; the decoder was built outside it. If the audio thread is
        // still decoding with the old one, it holds its own reference and the old decoder lives
        // until that packet is done.
        audioCodec_ = std::move(codec);
    }
    startThreads();
}

void CReceiveMovieData::decode_init_video(int codecId, int width, int height, const std::uint8_t *extra,
                                          int extraSize)
{
    AVCodecContext *context = openContext(codecId, AVMEDIA_TYPE_VIDEO, extra, extraSize, [&](AVCodecContext *c) {
        // Hints only: the decoder takes the size from the stream.
        c->width = std::clamp(width, 0, kMaxSide);
        c->height = std::clamp(height, 0, kMaxSide);
    });
    if (!context)
        return;
    auto codec = std::make_shared<VideoCodec>();
    // A fresh number for each decoder. Comparing addresses would not do, since a new decoder may
    // be allocated where a freed one was.
    codec->generation = ++videoGeneration_;
    codec->context = context;
    codec->frame = av_frame_alloc();
    if (!codec->frame)
        return;
    {
        std::lock_guard<std::mutex> lock(codecMutex_);
        videoCodec_ = std::move(codec);
    }
    startThreads();
}

bool CReceiveMovieData::hasVideoDecoder() const
{
    std::lock_guard<std::mutex> lock(codecMutex_);
    return videoCodec_ != nullptr;
}

std::uint64_t CReceiveMovieData::audioLayoutMask() const
{
    std::lock_guard<std::mutex> lock(codecMutex_);
    // The mask field has this meaning only in native channel order. Other orders give 0, the same
    // answer as having no decoder.
    if (!audioCodec_ || audioCodec_->context->ch_layout.order != AV_CHANNEL_ORDER_NATIVE)
        return 0;
    return audioCodec_->context->ch_layout.u.mask;
}

bool CReceiveMovieData::hasAudioDecoder() const
{
    std::lock_guard<std::mutex> lock(codecMutex_);
    return audioCodec_ != nullptr;
}

// ---------------------------------------------------------------------------
// Queueing (receive thread)

bool CReceiveMovieData::receivePacket(std::uint8_t type, const char *payload, int length)
{
    MovieWire::PacketPayload packet;
    if (!MovieWire::readPacketPayload(payload, length, &packet))
        return false;
    {
        std::lock_guard<std::mutex> lock(consentMutex_);
        // A name that fills the whole field has no terminator, so the length is bounded by the
        // field size. The comparison is on raw bytes, as acceptFrom stored them.
        const QByteArray sender(packet.head.senderName, qstrnlen(packet.head.senderName, Wire::kNameSize));
        if (!accepting_ || sender != acceptedSender_)
            return false;
    }
    // Whatever is not MovieVideo is taken as audio, so the caller passes only movie packets. One
    // header field serves as sequence number for video and as length for audio. The delay is read
    // as signed: 200 becomes -56, which decode_audio does not wait for.
    if (type == Wire::MovieVideo)
        Receive_video(packet.packet, packet.packetSize, packet.head.sequenceOrSize, packet.head.key);
    else
        Receive_audio(packet.packet, packet.packetSize, packet.head.sequenceOrSize,
                      static_cast<std::int8_t>(packet.head.delay));
    // True says the packet came from the accepted sender, not that it was queued: an oversized
    // packet or a full queue drops it silently.
    return true;
}

namespace {
// A copy of the packet, padded for the decoder, at the end of its queue;
// a queue that already holds more than its limit drops it (the newest).
template <typename Item>
void enqueuePacket(std::deque<Item> &queue, std::mutex &mutex, std::condition_variable &wake, int limit,
                   const char *data, int size, Item item)
{
    // The copy is made before the lock is taken, so a worker is held up only for the push. The
    // zeroed tail is the padding that decoders may read beyond the data.
    item.data.assign(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(item.data.data(), data, static_cast<std::size_t>(size));
    item.size = size;
    std::lock_guard<std::mutex> lock(mutex);
    // The test runs before the push, so the queue can reach limit + 1: with a limit of 100, a
    // packet is added while 100 wait and dropped while 101 do.
    if (static_cast<int>(queue.size()) > limit)
        return;
    queue.push_back(std::move(item));
    wake.notify_one();
}
} // namespace

int CReceiveMovieData::Receive_video(const char *data, int size, std::int32_t sequence, int key)
{
    if (!data || size < 0 || size > kMaxVideoPacket)
        return 1;
    CMovieVideoData item;
    item.sequence = sequence;
    item.key = key != 0;
    enqueuePacket(videoQueue, videoMutex_, videoWake_, kVideoQueueLimit, data, size, std::move(item));
    return 1;
}

int CReceiveMovieData::Receive_audio(const char *data, int size, std::int32_t lengthField, int delay)
{
    if (!data || size < 0 || size > kMaxAudioPacket)
        return 1;
    CMovieAudioData item;
    item.lengthField = lengthField;
    item.delay = delay;
    enqueuePacket(audioQueue, audioMutex_, audioWake_, kAudioQueueLimit, data, size, std::move(item));
    return 1;
}

int CReceiveMovieData::queuedVideo() const
{
    std::lock_guard<std::mutex> lock(videoMutex_);
    return static_cast<int>(videoQueue.size());
}

int CReceiveMovieData::queuedAudio() const
{
    std::lock_guard<std::mutex> lock(audioMutex_);
    return static_cast<int>(audioQueue.size());
}

// ---------------------------------------------------------------------------
// Video thread

void CReceiveMovieData::MovieVideoFrameThread()
{
    while (!stop_) {
        CMovieVideoData packet;
        {
            std::unique_lock<std::mutex> lock(videoMutex_);
            if (videoQueue.empty()) {
                // Timeout, notification and spurious wake are handled alike: go round again and
                // look at stop_ and the queue afresh. The packet is moved out below so that
                // decoding runs without the queue lock.
                videoWake_.wait_for(lock, kQueueWait);
                continue;
            }
            packet = std::move(videoQueue.front());
            videoQueue.pop_front();
        }
        decode_video(packet);
        ++videoPacketsHandled_;
    }
}

void CReceiveMovieData::decode_video(const CMovieVideoData &packet)
{
    std::shared_ptr<VideoCodec> codec;
    {
        std::lock_guard<std::mutex> lock(codecMutex_);
        codec = videoCodec_;
    }
    if (!codec)
        return;
    if (codec->generation != decodingGeneration_) {
        // A new decoder knows nothing before the next key frame.
        decodingGeneration_ = codec->generation;
        scalerReady = false;
        waitVideoKey = true;
    }
    // Non-key pictures build on earlier ones, so after a gap everything up to the next key frame
    // is dropped. With 7 handled last, 8 goes on, while 9 without the key flag is dropped and
    // starts the wait. A key frame passes with any number, and so does -1. The sum is done in 64
    // bits so that it cannot overflow at the largest 32-bit number.
    if (waitVideoKey) {
        if (!packet.key) {
            std::printf("lost packet\n");
            return;
        }
        waitVideoKey = false;
    } else if (static_cast<std::int64_t>(packet.sequence) != static_cast<std::int64_t>(lastVideoSeq) + 1
               && packet.sequence != -1 && !packet.key) {
        std::printf("lost packet\n");
        waitVideoKey = true;
        lastVideoSeq = packet.sequence;
        return;
    }
    // After a packet numbered -1, the next one without the key flag has to be -1 or 0 to pass.
    lastVideoSeq = packet.sequence;

    AVPacket *input = av_packet_alloc();
    if (!input)
        return;
    // The packet only borrows the bytes. libavcodec copies data that has no reference-counted
    // buffer behind it, so freeing the packet after sending leaves packet.data alone. Thanks to
    // the padding the pointer is not null even for size 0, and an empty packet is refused instead
    // of being taken as the end of the stream.
    input->data = const_cast<std::uint8_t *>(packet.data.data());
    input->size = packet.size;
    if (packet.key)
        input->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(codec->context, input);
    av_packet_free(&input);
    // EAGAIN means that decoded frames are waiting to be read, so the loop below still runs. Any
    // other error gives up this packet and keeps the decoder.
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return;
    // A packet can yield no picture or several, as decoders hold pictures back to put them in
    // display order.
    while (avcodec_receive_frame(codec->context, codec->frame) == 0) {
        showPicture(codec->frame);
        av_frame_unref(codec->frame);
    }
}

// Prepares a conversion to planar YUV 4:2:0, not RGB, at the picture's own size. Rows are packed
// without padding, so 640 x 480 needs 640 * 480 * 3 / 2 = 460800 bytes.
bool CReceiveMovieData::createFrameRGB(int width, int height, int format)
{
    // Cleared first, so that each early return leaves it false and showPicture tries again with
    // the next picture instead of scaling with a half-made setup.
    scalerReady = false;
    const int needed = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    if (needed <= 0 || needed > kMaxPictureBytes)
        return false;
    // Returns the same context if nothing changed; otherwise it frees the old one and makes
    // another, so the result has to replace scaler_ even when it is null.
    scaler_ = sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(format), width, height,
                                   AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    if (pictureBuffer.size() < static_cast<std::size_t>(needed))
        pictureBuffer.resize(static_cast<std::size_t>(needed));
    if (!outFrame_)
        outFrame_ = av_frame_alloc();
    if (!outFrame_)
        return false;
    // Set anew each time, because the resize may have moved the buffer and the plane offsets
    // depend on the size. The frame only points into pictureBuffer: the next picture overwrites
    // it, so whoever receives it must copy what is to be kept.
    av_image_fill_arrays(outFrame_->data, outFrame_->linesize, pictureBuffer.data(), AV_PIX_FMT_YUV420P, width, height,
                         1);
    outFrame_->format = AV_PIX_FMT_YUV420P;
    outFrame_->width = width;
    outFrame_->height = height;
    scalerReady = true;
    return true;
}

void CReceiveMovieData::showPicture(const AVFrame *frame)
{
    const int width = frame->width;
    const int height = frame->height;
    if (!scalerReady || width != lastWidth || height != lastHeight || frame->format != lastFormat) {
        // The picture's size comes from the peer: the buffer follows it up
        // to the largest picture taken; a larger one is dropped.
        lastWidth = width;
        lastHeight = height;
        lastFormat = frame->format;
        if (!createFrameRGB(width, height, frame->format))
            return;
    }
    sws_scale(scaler_, frame->data, frame->linesize, 0, height, outFrame_->data, outFrame_->linesize);
    if (pictureObserver)
        pictureObserver(outFrame_);
    display_.draw(outFrame_, width, height);
}

// ---------------------------------------------------------------------------
// Audio thread

void CReceiveMovieData::MovieAudioFrameThread()
{
    while (!stop_) {
        CMovieAudioData packet;
        {
            // Playback keeps a backlog of ten packets.
            std::unique_lock<std::mutex> lock(audioMutex_);
            // With exactly kAudioBacklog packets waiting nothing is taken; one more lets a single
            // packet through and leaves the backlog as it was.
            if (static_cast<int>(audioQueue.size()) <= kAudioBacklog) {
                audioWake_.wait_for(lock, kQueueWait);
                continue;
            }
            packet = std::move(audioQueue.front());
            audioQueue.pop_front();
        }
        decode_audio(packet);
    }
}

void CReceiveMovieData::decode_audio(const CMovieAudioData &packet)
{
    std::shared_ptr<AudioCodec> codec;
    {
        std::lock_guard<std::mutex> lock(codecMutex_);
        codec = audioCodec_;
    }
    if (!codec)
        return;
    AVPacket *input = av_packet_alloc();
    if (!input)
        return;
    input->data = const_cast<std::uint8_t *>(packet.data.data());
    input->size = packet.size;
    const int sent = avcodec_send_packet(codec->context, input);
    av_packet_free(&input);
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return;
    // The spacing belongs to the packet, not to the frame: a packet with a delay of 20 that
    // decodes to three frames sleeps 20 ms once, before the first.
    bool first = true;
    while (!stop_ && avcodec_receive_frame(codec->context, codec->frame) == 0) {
        // The chairman's packet spacing paces the sound; a spacing of 50 ms
        // or more (or one read as negative) is not waited for.
        if (first && packet.delay >= 1 && packet.delay <= kMaxDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(packet.delay));
        first = false;
        playSound(*codec, codec->frame);
        av_frame_unref(codec->frame);
    }
}

void CReceiveMovieData::playSound(AudioCodec &codec, const AVFrame *frame)
{
    AVChannelLayout inputLayout{};
    if (av_channel_layout_check(&frame->ch_layout) && frame->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&inputLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&inputLayout, std::max(1, codec.context->ch_layout.nb_channels));
    // The rate announced in the settings wins, so the output's rate stays the same if the stream
    // differs: with 44100 announced, frames at 48000 are resampled to 44100.
    const int outputRate = codec.outputRate > 0 ? codec.outputRate : frame->sample_rate;
    // Kept from frame to frame, because a resampler carries samples over between calls and a new
    // one for each frame would break the sound at every join.
    if (!codec.converter || frame->format != codec.converterFormat || frame->sample_rate != codec.converterRate
        || av_channel_layout_compare(&inputLayout, &codec.converterLayout) != 0) {
        swr_free(&codec.converter);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&codec.converter, &stereo, AV_SAMPLE_FMT_S16, outputRate, &inputLayout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr)
                < 0
            || swr_init(codec.converter) < 0) {
            // swr_free also sets the pointer to null, so the next frame tries to build the
            // converter again.
            swr_free(&codec.converter);
            av_channel_layout_uninit(&inputLayout);
            return;
        }
        av_channel_layout_uninit(&codec.converterLayout);
        av_channel_layout_copy(&codec.converterLayout, &inputLayout);
        codec.converterFormat = frame->format;
        codec.converterRate = frame->sample_rate;
    }
    av_channel_layout_uninit(&inputLayout);

    // Converted in stretches that fit the buffer, however long the frame.
    const int room = kConversionBytes / 4;
    // Interleaved 16-bit stereo is a single plane of 2 * 2 = 4 bytes per sample pair, so one
    // pointer is enough and room counts pairs.
    std::uint8_t *out[] = {conversionBuffer.data()};
    // extended_data instead of data, because planar sound with more than eight channels has more
    // planes than data can list.
    const std::uint8_t **in = const_cast<const std::uint8_t **>(frame->extended_data);
    int inputSamples = frame->nb_samples;
    for (;;) {
        const int converted = swr_convert(codec.converter, out, room, in, inputSamples);
        if (converted <= 0)
            return;
        if (soundObserver)
            soundObserver(reinterpret_cast<const std::int16_t *>(conversionBuffer.data()), converted);
        // The observer above gets all converted sound, but the output gets it only while a display
        // is set, so clearing the display's slot also silences the movie.
        if (soundOutput_ && display_.isSet())
            soundOutput_(reinterpret_cast<const char *>(conversionBuffer.data()), converted * 4);
        // A full buffer may mean that the converter still holds more. At equal rates, with room
        // for 1000 and a frame of 2500, the passes give 1000, 1000 and 500, and the short one ends
        // the loop.
        if (converted < room)
            return;
        in = nullptr;
        // The frame was handed over whole in the first pass; later passes give no input and only
        // fetch what the converter kept.
        inputSamples = 0;
    }
}
