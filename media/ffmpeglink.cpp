// The codec channel: encoding and sending, receive queues, decoding and drawing.
// Filters live in ffmpeglink_filter.cpp, recording in ffmpeglink_record.cpp,
// the Opus microphone encoder in ffmpeglink_audio.cpp.
#include "ffmpeglink.h"

#include "layoutlock.h"
#include "zembrica.h"

#include <SDL.h>
#include <opus/opus.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
constexpr std::uint8_t kOrientationUpright = 1;

// The three receive decoders by codec number (head byte 2 of camera video).
constexpr AVCodecID kDecoderIds[3] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC};
constexpr const char *kDecoderOpenErrors[3] = {"could not open mpeg4 codec\n", "could not open 264 codec\n",
                                               "could not open 265 codec\n"};
} // namespace

CFFmpgLink::CFFmpgLink() = default;

CFFmpgLink::~CFFmpgLink()
{
    Close();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        frameQueue.clear();
    }
    freeFilter();
    std::lock_guard<std::mutex> lock(recordMutex);
    avcodec_free_context(&audioEncoder_);
    av_frame_free(&audioEncodeFrame_);
    av_packet_free(&audioPacket_);
}

// ---------------------------------------------------------------------------
// Encoding and sending

void CFFmpgLink::freeEncoder()
{
    avcodec_free_context(&encoder_);
    av_frame_free(&encodeFrame_);
    av_frame_free(&filteredFrame_);
    av_packet_free(&encodePacket_);
    sws_freeContext(bgraScaler_);
    bgraScaler_ = nullptr;
    encoderWidth_ = 0;
    encoderHeight_ = 0;
}

int CFFmpgLink::encode_init(int width, int height, int fps, int quality)
{
    std::lock_guard<std::mutex> lock(encoderMutex_);
    freeEncoder();
    packetSeq = 0;
    if (width <= 0 || height <= 0 || fps <= 0)
        return 0;

    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        std::printf("h264 codec error\n");
        return 0;
    }
    encoder_ = avcodec_alloc_context3(codec);
    encodeFrame_ = av_frame_alloc();
    filteredFrame_ = av_frame_alloc();
    encodePacket_ = av_packet_alloc();
    if (!encoder_ || !encodeFrame_ || !filteredFrame_ || !encodePacket_) {
        freeEncoder();
        return 0;
    }
    encoder_->width = width;
    encoder_->height = height;
    encoder_->time_base = AVRational{1, fps};
    encoder_->framerate = AVRational{fps, 1};
    encoder_->codec_type = AVMEDIA_TYPE_VIDEO;
    encoder_->gop_size = fps; // one key frame a second
    encoder_->max_b_frames = 0;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->bit_rate = 100000;
    encoder_->qmin = 2 * quality + 23;
    encoder_->qmax = 2 * quality + 25;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int opened = avcodec_open2(encoder_, codec, &options);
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
    encodeBuffer.assign(static_cast<std::size_t>(bufferSize), 0);
    encoderWidth_ = width;
    encoderHeight_ = height;
    return 1;
}

int CFFmpgLink::sendMessage(const std::vector<char> &message)
{
    const int size = static_cast<int>(message.size());
    return sender ? sender(message.data(), size) : UDTSendData(message.data(), size);
}

int CFFmpgLink::encodeAndSend(AVFrame *frame, std::uint8_t type, std::uint8_t kind, std::uint8_t orientation,
                              bool cameraCounter)
{
    frame->pts = encoderPts_++;
    const bool recording = recordVideo.load() || recordScreen.load();
    if (recording) {
        std::lock_guard<std::mutex> lock(recordMutex);
        if (recordContext)
            ++videoFramesWritten;
    }
    if (avcodec_send_frame(encoder_, frame) < 0)
        return 0;

    int result = 0;
    while (avcodec_receive_packet(encoder_, encodePacket_) == 0) {
        const std::int32_t sequence = MediaHead::nextSequence(packetSeq.load());
        packetSeq = sequence;
        const std::vector<char> message = MediaHead::buildVideoMessage(
            type, kind, orientation, (encodePacket_->flags & AV_PKT_FLAG_KEY) != 0, sequence,
            zembrica->userNameData.userName, encoder_->width, encodePacket_->data, encodePacket_->size);
        result = sendMessage(message);

        const auto bytes = static_cast<std::int64_t>(message.size());
        if (!cameraCounter)
            zembrica->transfer.screenSendBytes += bytes;
        else if (zembrica->connected)
            zembrica->transfer.videoSendBytes += bytes;
        if (recording && writeVideoPacket(encodePacket_, type == Wire::Screen))
            result = encodePacket_->size;
        av_packet_unref(encodePacket_);
    }
    return result;
}

int CFFmpgLink::encode_video_v4l2(const std::uint8_t *yuv)
{
    if (!sendVideo || !yuv)
        return 0;
    std::lock_guard<std::mutex> lock(encoderMutex_);
    if (!encoder_)
        return 0;
    const int width = encoder_->width;
    const int height = encoder_->height;
    av_frame_unref(encodeFrame_);
    encodeFrame_->format = AV_PIX_FMT_YUV420P;
    encodeFrame_->width = width;
    encodeFrame_->height = height;
    // The planes point into the caller's buffer; the encoder copies them.
    auto *base = const_cast<std::uint8_t *>(yuv);
    encodeFrame_->data[0] = base;
    encodeFrame_->data[1] = base + width * height;
    encodeFrame_->data[2] = base + width * height * 5 / 4;
    encodeFrame_->linesize[0] = width;
    encodeFrame_->linesize[1] = width / 2;
    encodeFrame_->linesize[2] = width / 2;
    VideoEncodeFilter(encoder_, encodeFrame_);
    const int result = encodeAndSend(encodeFrame_, Wire::Video, MediaHead::kCameraKind, 1, true);
    av_frame_unref(encodeFrame_);
    return result;
}

int CFFmpgLink::encodeBgra(const std::uint8_t *bgra, bool upsideDown, std::uint8_t type, std::uint8_t orientation)
{
    std::lock_guard<std::mutex> lock(encoderMutex_);
    if (!encoder_)
        return 0;
    const int width = encoder_->width;
    const int height = encoder_->height;
    bgraScaler_ = sws_getCachedContext(bgraScaler_, width, height, AV_PIX_FMT_BGRA, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!bgraScaler_)
        return 0;
    const std::uint8_t *source[1] = {bgra};
    int sourceStride[1] = {width * 4};
    if (upsideDown) {
        // The document picture travels upside down (orientation 0).
        source[0] = bgra + static_cast<std::ptrdiff_t>(height - 1) * width * 4;
        sourceStride[0] = -width * 4;
    }
    av_frame_unref(encodeFrame_);
    encodeFrame_->format = AV_PIX_FMT_YUV420P;
    encodeFrame_->width = width;
    encodeFrame_->height = height;
    av_image_fill_arrays(encodeFrame_->data, encodeFrame_->linesize, encodeBuffer.data(), AV_PIX_FMT_YUV420P,
                         width, height, 1);
    sws_scale(bgraScaler_, source, sourceStride, 0, height, encodeFrame_->data, encodeFrame_->linesize);
    const int result = encodeAndSend(encodeFrame_, type, MediaHead::kShareKind, orientation, false);
    av_frame_unref(encodeFrame_);
    return result;
}

int CFFmpgLink::encode_screen(const std::uint8_t *bgra)
{
    if (!sendScreen || !bgra)
        return 0;
    return encodeBgra(bgra, false, Wire::Screen, kOrientationUpright);
}

int CFFmpgLink::encode_file(const std::uint8_t *bgra)
{
    if (!sendDocument || !bgra)
        return 0;
    return encodeBgra(bgra, true, Wire::Document, 0);
}

void CFFmpgLink::ReleaseOpusAudio()
{
    if (opusEncoder) {
        opus_encoder_destroy(opusEncoder);
        opusEncoder = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Receive queues

bool CFFmpgLink::enqueueFrame(const char *data, int size, int seq, int key, int codec, int limit)
{
    // Called with queueMutex_ held.
    if (static_cast<int>(frameQueue.size()) > limit) {
        // lastSeq stays: the next frame counts as a gap.
        std::printf("video queue full: frame dropped\n");
        return false;
    }
    auto item = std::make_unique<CVideoData>();
    item->size = size;
    // Decoders read a few bytes past the end of a packet.
    item->data.assign(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (size > 0)
        std::memcpy(item->data.data(), data, static_cast<std::size_t>(size));
    item->codec = codec;
    item->sequence = seq;
    item->key = key != 0;
    frameQueue.push_back(std::move(item));
    lastSeq = seq;
    queueWake_.notify_one();
    return true;
}

namespace {
// The sender's counter wraps round; the last value must not overflow here.
bool isNextSequence(int last, int seq)
{
    return static_cast<std::uint32_t>(seq) == static_cast<std::uint32_t>(last) + 1u;
}
} // namespace

int CFFmpgLink::HandleVideoFrame(const char *data, int size, std::atomic<std::int64_t> &lostCount,
                                 std::atomic<std::int64_t> &overflowCount, int seq, int key, int codec,
                                 std::atomic<std::int64_t> &lostInterval)
{
    if (!data || size < 0)
        return 0;
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (waitKeyFrame) {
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
    if (!enqueueFrame(data, size, seq, key, codec, kCameraQueueLimit))
        ++overflowCount;
    return 1;
}

int CFFmpgLink::HandleScreenFrame(const char *data, int size, int seq, int key, int orientation)
{
    if (!data || size < 0)
        return 0;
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
    enqueueFrame(data, size, seq, key, orientation, kShareQueueLimit);
    return 1;
}

int CFFmpgLink::queuedFrames() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return static_cast<int>(frameQueue.size());
}

// ---------------------------------------------------------------------------
// Decoders and the display thread

void CFFmpgLink::decode_init_videoCodec()
{
    if (threadStarted || decodersOpen)
        return;
    for (int n = 0; n < 3; ++n) {
        const AVCodec *codec = avcodec_find_decoder(kDecoderIds[n]);
        AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (context) {
            // One thread per channel and no frame reordering delay: a tile
            // shows each picture as soon as its packet arrives.
            context->thread_count = 1;
            context->flags |= AV_CODEC_FLAG_LOW_DELAY;
            if (avcodec_open2(context, codec, nullptr) < 0)
                avcodec_free_context(&context);
        }
        if (!context)
            std::fprintf(stderr, "%s", kDecoderOpenErrors[n]);
        decoders_[n] = context;
    }
    decodedFrame_ = av_frame_alloc();
    decodePacket_ = av_packet_alloc();
    outFrame_ = av_frame_alloc();
    decodersOpen = 1;
}

void CFFmpgLink::SelectCodec(int codec)
{
    if (codec >= 0 && codec < 3)
        decoder_ = decoders_[codec];
}

void CFFmpgLink::decode_init(int codec)
{
    SelectCodec(codec);
    codecChosen = 1;
}

void CFFmpgLink::freeDecoders()
{
    for (AVCodecContext *&context : decoders_)
        avcodec_free_context(&context);
    decoder_ = nullptr;
    av_frame_free(&decodedFrame_);
    av_packet_free(&decodePacket_);
    av_frame_free(&outFrame_);
    sws_freeContext(pictureScaler_);
    pictureScaler_ = nullptr;
    decodersOpen = 0;
}

void CFFmpgLink::CreateDisplayThread()
{
    startDisplayThread(DisplayKind::Camera);
}

void CFFmpgLink::CreateScreenDisplayThread()
{
    startDisplayThread(DisplayKind::Screen);
}

void CFFmpgLink::CreateFileDisplayThread()
{
    startDisplayThread(DisplayKind::Document);
}

void CFFmpgLink::startDisplayThread(DisplayKind kind)
{
    bool expected = false;
    if (!threadStarted.compare_exchange_strong(expected, true))
        return;
    displayKind_ = kind;
    stopThread = 0;
    displayThread_ = std::thread(&CFFmpgLink::displayLoop, this);
}

void CFFmpgLink::displayLoop()
{
    const auto idleWait = displayKind_ == DisplayKind::Camera ? std::chrono::milliseconds(1)
                                                               : std::chrono::milliseconds(5);
    for (;;) {
        std::unique_ptr<CVideoData> item;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueWake_.wait_for(lock, idleWait * 100, [this] { return stopThread.load() || !frameQueue.empty(); });
            if (stopThread)
                break;
            if (frameQueue.empty())
                continue;
            item = std::move(frameQueue.front());
            frameQueue.pop_front();
        }
        if (item->size >= kMaxQueuedItemSize || !decodersOpen)
            continue;
        switch (displayKind_) {
        case DisplayKind::Camera:
            decode_video(item->data.data(), item->size, item->codec);
            break;
        case DisplayKind::Screen: {
            std::lock_guard<std::mutex> display(zembrica->displayMutex);
            if (zembrica->screenPictureMode)
                decode_screenYUV(item->data.data(), item->size, item->codec);
            else
                decode_share(item->data.data(), item->size, item->codec, false);
            break;
        }
        case DisplayKind::Document: {
            std::lock_guard<std::mutex> display(zembrica->displayMutex);
            decode_share(item->data.data(), item->size, item->codec, true);
            break;
        }
        case DisplayKind::None:
            break;
        }
    }
    // SDL objects belong to the thread that made them.
    destroyDrawing();
}

bool CFFmpgLink::decodePacket(const std::uint8_t *data, int size)
{
    if (!decoder_ || !decodePacket_ || size <= 0)
        return false;
    av_packet_unref(decodePacket_);
    decodePacket_->data = const_cast<std::uint8_t *>(data);
    decodePacket_->size = size;
    const int sent = avcodec_send_packet(decoder_, decodePacket_);
    decodePacket_->data = nullptr;
    decodePacket_->size = 0;
    return sent >= 0;
}

bool CFFmpgLink::preparePictureBuffer(int width, int height, AVPixelFormat format, AVFrame *target)
{
    const int needed = av_image_get_buffer_size(format, width, height, 1);
    if (needed <= 0)
        return false;
    // The sender chooses the size: the buffer grows to the picture (within
    // kMaxPictureSide, checked by the callers).
    if (pictureBuffer.size() < static_cast<std::size_t>(needed))
        pictureBuffer.resize(static_cast<std::size_t>(needed));
    av_frame_unref(target);
    target->format = format;
    target->width = width;
    target->height = height;
    return av_image_fill_arrays(target->data, target->linesize, pictureBuffer.data(), format, width, height, 1) >= 0;
}

namespace {
bool acceptablePictureSize(const AVFrame *frame)
{
    return frame->width > 0 && frame->height > 0 && frame->width <= CFFmpgLink::kMaxPictureSide
           && frame->height <= CFFmpgLink::kMaxPictureSide;
}

// Plane pointers of a decoded picture, turned over when it travels upside down.
void pictureSource(const AVFrame *frame, bool turnOver, const std::uint8_t *data[4], int stride[4])
{
    for (int plane = 0; plane < 4; ++plane) {
        data[plane] = frame->data[plane];
        stride[plane] = frame->linesize[plane];
    }
    if (!turnOver)
        return;
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int plane = 0; plane < 4 && data[plane]; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma && descriptor ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h)
                                              : frame->height;
        data[plane] += static_cast<std::ptrdiff_t>(rows - 1) * stride[plane];
        stride[plane] = -stride[plane];
    }
}
} // namespace

void CFFmpgLink::decode_video(const std::uint8_t *data, int size, int codec)
{
    if (codec != currentCodec) {
        currentCodec = codec;
        decode_init(codec);
    } else if (!codecChosen) {
        decode_init(codec);
    }
    if (!decodePacket(data, size))
        return;
    while (avcodec_receive_frame(decoder_, decodedFrame_) == 0) {
        VideoFilter(decoder_, decodedFrame_);
        if (!acceptablePictureSize(decodedFrame_)) {
            av_frame_unref(decodedFrame_);
            continue;
        }
        const int width = decodedFrame_->width;
        const int height = decodedFrame_->height;
        if (width != outWidth || height != outHeight) {
            outWidth = width;
            outHeight = height;
            pictureReady = preparePictureBuffer(width, height, AV_PIX_FMT_YUV420P, outFrame_);
        } else if (pictureReady) {
            const auto format = static_cast<AVPixelFormat>(decodedFrame_->format);
            if (format == AV_PIX_FMT_YUV420P) {
                av_image_copy(outFrame_->data, outFrame_->linesize, const_cast<const std::uint8_t **>(decodedFrame_->data),
                              decodedFrame_->linesize, format, width, height);
            } else {
                pictureScaler_ = sws_getCachedContext(pictureScaler_, width, height, format, width, height,
                                                      AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
                if (pictureScaler_)
                    sws_scale(pictureScaler_, decodedFrame_->data, decodedFrame_->linesize, 0, height,
                              outFrame_->data, outFrame_->linesize);
            }
            if (pictureObserver)
                pictureObserver(outFrame_);
            if (drawEnabled && zembrica->hasMainWindow())
                DrawData(outFrame_, width, height);
        }
        av_frame_unref(decodedFrame_);
    }
}

// Converts the decoded share picture into outFrame_ in the given format,
// turned upright; on a new size or format the share tab comes forward and the
// buffer is prepared anew. False when there is no picture to show.
bool CFFmpgLink::convertDecodedPicture(AVPixelFormat format, int tab, int orientation)
{
    const int width = decodedFrame_->width;
    const int height = decodedFrame_->height;
    if (width != outWidth || height != outHeight || outSourceFormat_ != format) {
        zembrica->queueToMainWindow([tab](SessionWindow *window) { window->showShareTab(tab); });
        outWidth = width;
        outHeight = height;
        outSourceFormat_ = format;
        pictureReady = preparePictureBuffer(width, height, format, outFrame_);
    }
    if (!pictureReady)
        return false;
    const std::uint8_t *source[4];
    int stride[4];
    pictureSource(decodedFrame_, orientation != kOrientationUpright, source, stride);
    pictureScaler_ = sws_getCachedContext(pictureScaler_, width, height,
                                          static_cast<AVPixelFormat>(decodedFrame_->format), width, height, format,
                                          SWS_POINT, nullptr, nullptr, nullptr);
    if (!pictureScaler_)
        return false;
    sws_scale(pictureScaler_, source, stride, 0, height, outFrame_->data, outFrame_->linesize);
    return true;
}

void CFFmpgLink::decode_share(const std::uint8_t *data, int size, int orientation, bool document)
{
    if (!showEnabled) {
        // The first picture after watching starts again prepares anew.
        outWidth = 352;
        return;
    }
    if (!decoder_)
        decode_init(1);
    if (!decodePacket(data, size)) {
        std::printf("error decode\n");
        return;
    }
    bool gotPicture = false;
    while (avcodec_receive_frame(decoder_, decodedFrame_) == 0) {
        gotPicture = true;
        if (!acceptablePictureSize(decodedFrame_)) {
            av_frame_unref(decodedFrame_);
            continue;
        }
        const int width = decodedFrame_->width;
        const int height = decodedFrame_->height;
        if (convertDecodedPicture(AV_PIX_FMT_RGB24, document ? 2 : 1, orientation)) {
            const QImage picture(outFrame_->data[0], width, height, outFrame_->linesize[0], QImage::Format_RGB888);
            QSize target;
            if (SessionWindow *window = zembrica->mainWindowState()) {
                target = document ? QSize(window->documentPictureWidth, window->documentPictureHeight)
                                  : QSize(window->screenPictureWidth, window->screenPictureHeight);
            }
            // A copy either way: the buffer is reused by the next picture.
            const QImage shown = target.width() > 0 && target.height() > 0
                                     ? picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                     : picture.copy();
            if (document) {
                zembrica->postToMainWindow(ZEvent::DocumentPictureReady, shown);
            } else {
                zembrica->queueToMainWindow([shown](SessionWindow *window) { window->handleSetPixmap(shown); });
            }
        }
        av_frame_unref(decodedFrame_);
    }
    if (!gotPicture)
        std::printf("error decode\n");
}

void CFFmpgLink::decode_screenYUV(const std::uint8_t *data, int size, int orientation)
{
    if (!showEnabled) {
        outWidth = 352;
        return;
    }
    if (!decoder_)
        decode_init(1);
    if (!decodePacket(data, size)) {
        std::printf("error decode\n");
        return;
    }
    while (avcodec_receive_frame(decoder_, decodedFrame_) == 0) {
        if (!acceptablePictureSize(decodedFrame_)) {
            av_frame_unref(decodedFrame_);
            continue;
        }
        if (convertDecodedPicture(AV_PIX_FMT_YUV420P, 1, orientation))
            DrawData(outFrame_, decodedFrame_->width, decodedFrame_->height);
        av_frame_unref(decodedFrame_);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void CFFmpgLink::SetWindowID(std::uint64_t id)
{
    windowId = id;
}

void CFFmpgLink::ResizeDrawing(int width, int height)
{
    // SDL does not learn a foreign window's new size by itself. The display
    // thread owns the SDL objects, so it makes them anew at its next picture
    // (then at the window's current size); no SDL call from this thread.
    if (width > 0 && height > 0)
        drawingStale_ = true;
}

void CFFmpgLink::destroyDrawing()
{
    std::lock_guard<std::mutex> lock(drawMutex_);
    if (sdlTexture_)
        SDL_DestroyTexture(sdlTexture_);
    if (sdlRenderer_)
        SDL_DestroyRenderer(sdlRenderer_);
    // A window made from a foreign id leaves the native window alone.
    if (sdlWindow_)
        SDL_DestroyWindow(sdlWindow_);
    sdlTexture_ = nullptr;
    sdlRenderer_ = nullptr;
    sdlWindow_ = nullptr;
    sdlWindowFor_ = 0;
    textureWidth = 0;
    textureHeight = 0;
}

int CFFmpgLink::DrawData(const AVFrame *frame, int width, int height)
{
    if (!frame || width <= 0 || height <= 0)
        return 0;
    const std::uint64_t id = windowId;
    if (!id || !zembrica->mainWindowReady)
        return 0;
    LayoutReadLocker layout(zembrica->layoutLock);
    std::lock_guard<std::mutex> lock(drawMutex_);
    if ((sdlWindowFor_ != id || drawingStale_.exchange(false)) && sdlWindow_) {
        // Rebound to another native window, or the window was resized: start
        // over so that the renderer draws onto the window's current surface.
        if (sdlTexture_)
            SDL_DestroyTexture(sdlTexture_);
        if (sdlRenderer_)
            SDL_DestroyRenderer(sdlRenderer_);
        SDL_DestroyWindow(sdlWindow_);
        sdlTexture_ = nullptr;
        sdlRenderer_ = nullptr;
        sdlWindow_ = nullptr;
    }
    if (!sdlWindow_) {
        static std::once_flag framebufferHint;
        std::call_once(framebufferHint, [] {
            // Present through the window's own X framebuffer (shared memory):
            // otherwise SDL hands the software picture to an OpenGL texture,
            // which without a GPU is a second software rasteriser per tile.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        });
        sdlWindow_ = SDL_CreateWindowFrom(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(id)));
        if (!sdlWindow_)
            return 0; // the next picture tries again
        sdlWindowFor_ = id;
        sdlRenderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
        if (!sdlRenderer_) {
            SDL_DestroyWindow(sdlWindow_);
            sdlWindow_ = nullptr;
            sdlWindowFor_ = 0;
            return 0;
        }
        textureWidth = 320;
        textureHeight = 240;
        sdlTexture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, textureWidth,
                                        textureHeight);
    }
    if (width != textureWidth || height != textureHeight || !sdlTexture_) {
        if (sdlTexture_)
            SDL_DestroyTexture(sdlTexture_);
        sdlTexture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth = width;
        textureHeight = height;
        if (!sdlTexture_)
            return 0;
    }
    SDL_UpdateYUVTexture(sdlTexture_, nullptr, frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                         frame->data[2], frame->linesize[2]);
    SDL_RenderClear(sdlRenderer_);
    SDL_RenderCopy(sdlRenderer_, sdlTexture_, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer_);
    return 1;
}

int CFFmpgLink::DrawV4L2Data(const std::uint8_t *yuv, int width, int height)
{
    if (!yuv || width <= 0 || height <= 0)
        return 0;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return 0;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_image_fill_arrays(frame->data, frame->linesize, yuv, AV_PIX_FMT_YUV420P, width, height, 1);
    const int result = DrawData(frame, width, height);
    av_frame_free(&frame);
    return result;
}

// ---------------------------------------------------------------------------
// Stopping

void CFFmpgLink::Close()
{
    stopThread = 1;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queueWake_.notify_all();
    }
    if (displayThread_.joinable())
        displayThread_.join();
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        freeEncoder();
    }
    freeDecoders();
    destroyDrawing();
    ReleaseOpusAudio();
    CloseRecord();
}
