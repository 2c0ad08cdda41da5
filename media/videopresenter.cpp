#include "videopresenter.h"

#include "latencystripe.h"
#include "windowimage.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <chrono>
#include <functional>

namespace {
constexpr int kOrientationUpright = 1;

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

VideoPresenter::VideoPresenter(MediaSink &sink)
    : sink_(sink)
{
}

VideoPresenter::~VideoPresenter()
{
    destroyDrawing();
    releasePictures();
}

// ---------------------------------------------------------------------------
// Pictures

bool VideoPresenter::preparePicture(int width, int height, AVPixelFormat format)
{
    if (!outFrame_)
        outFrame_ = av_frame_alloc();
    const int needed = av_image_get_buffer_size(format, width, height, 1);
    if (!outFrame_ || needed <= 0)
        return false;
    // The sender chooses the size: the buffer grows to the picture (within
    // the receiver's largest side).
    if (pictureBuffer.size() < static_cast<std::size_t>(needed))
        pictureBuffer.resize(static_cast<std::size_t>(needed));
    av_frame_unref(outFrame_);
    outFrame_->format = format;
    outFrame_->width = width;
    outFrame_->height = height;
    return av_image_fill_arrays(outFrame_->data, outFrame_->linesize, pictureBuffer.data(), format, width, height, 1)
           >= 0;
}

void VideoPresenter::releasePictures()
{
    av_frame_free(&outFrame_);
    std::vector<std::uint8_t>().swap(pictureBuffer);
    sws_freeContext(pictureScaler_);
    pictureScaler_ = nullptr;
    outWidth = 0;
    outHeight = 0;
    outSourceFormat_ = AV_PIX_FMT_NONE;
    pictureReady = false;
}

void VideoPresenter::showCamera(const AVFrame *picture, bool draw)
{
    const int width = picture->width;
    const int height = picture->height;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    if (width != outWidth || height != outHeight) {
        outWidth = width;
        outHeight = height;
        pictureReady = format == AV_PIX_FMT_YUV420P || preparePicture(width, height, AV_PIX_FMT_YUV420P);
        return;
    }
    if (!pictureReady)
        return;
    // A YUV 4:2:0 picture is shown straight from the decoder; another
    // format is converted into the output picture first.
    const AVFrame *shown = picture;
    if (format != AV_PIX_FMT_YUV420P) {
        if ((!outFrame_ || outFrame_->width != width || outFrame_->height != height
             || outFrame_->format != AV_PIX_FMT_YUV420P)
            && !preparePicture(width, height, AV_PIX_FMT_YUV420P))
            return;
        pictureScaler_ = sws_getCachedContext(pictureScaler_, width, height, format, width, height,
                                              AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!pictureScaler_)
            return;
        sws_scale(pictureScaler_, picture->data, picture->linesize, 0, height, outFrame_->data, outFrame_->linesize);
        shown = outFrame_;
    }
    if (pictureObserver)
        pictureObserver(shown);
    if (draw && DrawData(shown, width, height)) {
        drawnPictures_.fetch_add(1, std::memory_order_relaxed);
        if (!showsPicture_.exchange(true))
            sink_.tilePictureChanged(windowId);
        if (latencyStripe.load(std::memory_order_relaxed))
            keepLatency(shown);
    }
}

void VideoPresenter::streamEnded()
{
    if (showsPicture_.exchange(false))
        sink_.tilePictureChanged(windowId);
}

void VideoPresenter::keepLatency(const AVFrame *drawn)
{
    if (drawn->width < LatencyStripe::kWidth || drawn->height < LatencyStripe::kBlock)
        return;
    const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const long long latency = LatencyStripe::sendToDrawMs(LatencyStripe::read(drawn->data[0], drawn->linesize[0]), nowMs);
    if (latency < 0)
        return; // not a picture of the crowd's clip
    std::lock_guard<std::mutex> lock(latencyMutex_);
    if (latencies_.size() < kMaxLatencies)
        latencies_.push_back(static_cast<int>(latency));
}

std::vector<int> VideoPresenter::takeLatencies()
{
    std::lock_guard<std::mutex> lock(latencyMutex_);
    std::vector<int> taken;
    taken.swap(latencies_);
    return taken;
}

bool VideoPresenter::convertShare(ShareKind kind, const AVFrame *picture, AVPixelFormat format, int orientation)
{
    const int width = picture->width;
    const int height = picture->height;
    if (width != outWidth || height != outHeight || outSourceFormat_ != format) {
        sink_.showShareTab(kind);
        outWidth = width;
        outHeight = height;
        outSourceFormat_ = format;
        pictureReady = preparePicture(width, height, format);
    }
    if (!pictureReady)
        return false;
    const std::uint8_t *source[4];
    int stride[4];
    pictureSource(picture, orientation != kOrientationUpright, source, stride);
    pictureScaler_ = sws_getCachedContext(pictureScaler_, width, height, static_cast<AVPixelFormat>(picture->format),
                                          width, height, format, SWS_POINT, nullptr, nullptr, nullptr);
    if (!pictureScaler_)
        return false;
    sws_scale(pictureScaler_, source, stride, 0, height, outFrame_->data, outFrame_->linesize);
    return true;
}

void VideoPresenter::showShare(ShareKind kind, const AVFrame *picture, int orientation)
{
    if (kind == ShareKind::Screen && screenPictureMode_ != 0) {
        if (!convertShare(kind, picture, AV_PIX_FMT_YUV420P, orientation))
            return;
        std::lock_guard<std::mutex> handOff(handOffMutex_);
        if (screenPictureMode_ != 0)
            DrawData(outFrame_, picture->width, picture->height);
        return;
    }
    if (!convertShare(kind, picture, AV_PIX_FMT_RGB24, orientation))
        return;
    const QImage converted(outFrame_->data[0], picture->width, picture->height, outFrame_->linesize[0],
                           QImage::Format_RGB888);
    const QSize target = sink_.sharePictureSize(kind);
    // A copy either way: the buffer is reused by the next picture.
    const QImage shown = target.width() > 0 && target.height() > 0
                             ? converted.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : converted.copy();
    if (kind == ShareKind::Document) {
        sink_.showDocumentPicture(shown);
        return;
    }
    handOffScreen(shown);
}

void VideoPresenter::handOffScreen(const QImage &picture)
{
    // Decoded and scaled without the lock; only the hand-off waits for a
    // change of the display mode, and a picture of the old mode is dropped.
    std::lock_guard<std::mutex> handOff(handOffMutex_);
    if (screenPictureMode_ == 0)
        sink_.showScreenPicture(picture);
}

void VideoPresenter::shareNotWatched()
{
    // The first picture after watching starts again prepares anew.
    outWidth = 352;
}

void VideoPresenter::SetScreenPictureMode(int mode)
{
    std::lock_guard<std::mutex> handOff(handOffMutex_);
    screenPictureMode_ = mode != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Drawing

void VideoPresenter::SetWindowID(std::uint64_t id)
{
    windowId = id;
}

void VideoPresenter::ResizeDrawing(int width, int height)
{
    // The display thread owns the window's image: it learns the new size at
    // its next picture. No X call from this thread.
    if (width > 0 && height > 0) {
        resizedWidth_ = width;
        resizedHeight_ = height;
        resizePending_ = true;
    }
}

void VideoPresenter::destroyDrawing()
{
    std::lock_guard<std::mutex> lock(drawMutex_);
    image_.reset();
    imageFor_ = 0;
    sws_freeContext(drawScaler_);
    drawScaler_ = nullptr;
    std::vector<std::uint8_t>().swap(sampled_);
    sampledFor_ = {};
}

bool VideoPresenter::prepareImage(std::uint64_t id)
{
    if (image_ && imageFor_ == id)
        return true;
    // Rebound to another native window: start over there.
    image_.reset();
    imageFor_ = 0;
    // SDL's surface only where the server has no shared memory: a window
    // that does not exist (yet, or any more) is tried again next picture.
    if (sharedMemoryAllowed_ && WindowImage::sharedMemoryUsable())
        image_ = WindowImage::makeShared(id);
    else
        image_ = WindowImage::makeSdl(id);
    if (!image_)
        return false;
    imageFor_ = id;
    if (resizedWidth_ > 0)
        image_->resized(resizedWidth_, resizedHeight_);
    return true;
}

int VideoPresenter::DrawData(const AVFrame *frame, int width, int height)
{
    if (!frame || width <= 0 || height <= 0 || !frame->data[0])
        return 0;
    const std::uint64_t id = windowId;
    if (!id) {
        // Unbound: the window's image, its memory and its connection to the
        // X server go back now, on the thread that draws.
        destroyDrawing();
        return 0;
    }
    if (!windowSeen_.load(std::memory_order_relaxed) || !sink_.drawingAllowed())
        return 0;
    // By reference: a draw costs no allocation.
    const auto draw = [&] { return drawIntoWindow(frame, width, height, id); };
    return sink_.drawWithLayoutHeld(std::cref(draw));
}

int VideoPresenter::drawIntoWindow(const AVFrame *frame, int width, int height, std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(drawMutex_);
    if (!prepareImage(id))
        return 0;
    if (resizePending_.exchange(false))
        image_->resized(resizedWidth_, resizedHeight_);
    WindowImage::Target target;
    if (!image_->begin(&target)) {
        if (image_->broken()) {
            image_.reset();
            imageFor_ = 0;
        }
        return 0;
    }
    if (!convertIntoWindow(frame, width, height, target))
        return 0;
    image_->present();
    return 1;
}

namespace {
// Where each of count places across takes its sample among sourceCount:
// the nearest, centre on centre; places past shown repeat the last.
void samplePlaces(std::vector<int> &places, int count, int shown, int sourceCount)
{
    places.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int at = std::min(i, shown - 1);
        places[static_cast<std::size_t>(i)] = std::min(
            sourceCount - 1, static_cast<int>((2LL * at + 1) * sourceCount / (2LL * shown)));
    }
}

void samplePlane(const std::uint8_t *source, int sourceStride, const std::vector<int> &columns,
                 const std::vector<int> &rows, std::uint8_t *target, int targetStride)
{
    const std::size_t width = columns.size();
    const int *column = columns.data();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::uint8_t *from = source + static_cast<std::ptrdiff_t>(rows[y]) * sourceStride;
        std::uint8_t *to = target + y * static_cast<std::size_t>(targetStride);
        for (std::size_t x = 0; x < width; ++x)
            to[x] = from[column[x]];
    }
}

bool convertsFast(AVPixelFormat format)
{
    return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_RGB565LE;
}
} // namespace

bool VideoPresenter::convertIntoWindow(const AVFrame *frame, int width, int height, const WindowImage::Target &target)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    std::uint8_t *const pixels[4] = {target.pixels, nullptr, nullptr, nullptr};
    const int stride[4] = {target.stride, 0, 0, 0};
    const int paddedWidth = target.paddedWidth;
    const int paddedHeight = target.paddedHeight;
    if (format != AV_PIX_FMT_YUV420P || paddedWidth % 16 != 0 || paddedHeight % 2 != 0 || !convertsFast(target.format)) {
        // Anything else: swscale scales and converts in one pass.
        drawScaler_ = sws_getCachedContext(drawScaler_, width, height, format, target.width, target.height,
                                           target.format, SWS_POINT, nullptr, nullptr, nullptr);
        if (!drawScaler_)
            return false;
        sws_scale(drawScaler_, frame->data, frame->linesize, 0, height, pixels, stride);
        return true;
    }
    // The common case, a decoded YUV 4:2:0 picture: its samples are picked
    // for the window's pixels (nearest, as the drawing always scaled), then
    // swscale converts them to the window's format without scaling, its
    // fastest road (whole blocks of 16 pixels, two rows at a time: the
    // window's image has room for them). swscale scaling the same picture
    // cost three to four times as much, more than a third of decoding it.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (sampledFor_[0] != width || sampledFor_[1] != height || sampledFor_[2] != target.width
        || sampledFor_[3] != target.height || sampledFor_[4] != paddedWidth || sampledFor_[5] != paddedHeight) {
        sampledFor_ = {width, height, target.width, target.height, paddedWidth, paddedHeight};
        samplePlaces(lumaColumns_, paddedWidth, target.width, width);
        samplePlaces(lumaRows_, paddedHeight, target.height, height);
        samplePlaces(chromaColumns_, paddedWidth / 2, (target.width + 1) / 2, chromaWidth);
        samplePlaces(chromaRows_, paddedHeight / 2, (target.height + 1) / 2, chromaHeight);
        sampled_.resize(static_cast<std::size_t>(paddedWidth) * static_cast<std::size_t>(paddedHeight) * 3 / 2);
    }
    std::uint8_t *planes[4] = {sampled_.data(), sampled_.data() + paddedWidth * paddedHeight,
                               sampled_.data() + paddedWidth * paddedHeight * 5 / 4, nullptr};
    const int planeStrides[4] = {paddedWidth, paddedWidth / 2, paddedWidth / 2, 0};
    samplePlane(frame->data[0], frame->linesize[0], lumaColumns_, lumaRows_, planes[0], planeStrides[0]);
    samplePlane(frame->data[1], frame->linesize[1], chromaColumns_, chromaRows_, planes[1], planeStrides[1]);
    samplePlane(frame->data[2], frame->linesize[2], chromaColumns_, chromaRows_, planes[2], planeStrides[2]);
    drawScaler_ = sws_getCachedContext(drawScaler_, paddedWidth, paddedHeight, AV_PIX_FMT_YUV420P, paddedWidth,
                                       paddedHeight, target.format, SWS_POINT, nullptr, nullptr, nullptr);
    if (!drawScaler_)
        return false;
    sws_scale(drawScaler_, planes, planeStrides, 0, paddedHeight, pixels, stride);
    return true;
}

int VideoPresenter::DrawV4L2Data(const std::uint8_t *yuv, int width, int height)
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
