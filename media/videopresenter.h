#pragma once

// The showing side of a codec channel: decoded camera pictures drawn into
// the channel's native window (a video-wall tile), shared screens handed to
// the GUI as pictures or drawn into the window (the efficiency mode), and
// shared documents handed to the GUI as pictures.
//
// Drawing converts and scales a picture in one pass (swscale) straight into
// the window's image, at the window's size and in its pixel format, and
// hands it to the X server (windowimage.h: shared memory, or SDL's window
// surface where the server has none).
//
// Threads: showCamera, showShare and shareNotWatched run on the channel's
// display thread, which owns the window's image (made lazily, destroyed by
// destroyDrawing on that thread when it ends). DrawV4L2Data may be called by
// a camera's capture thread instead (a channel that has no display thread).
// SetWindowID, ResizeDrawing, setWindowSeen and SetScreenPictureMode are
// safe from any thread.
// Nothing here waits for the GUI thread; the GUI thread waits at most for
// one hand-off (SetScreenPictureMode), never for a decode.

#include "mediasink.h"
#include "windowimage.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}


class VideoPresenter
{
public:
    explicit VideoPresenter(MediaSink &sink);
    ~VideoPresenter();
    VideoPresenter(const VideoPresenter &) = delete;
    VideoPresenter &operator=(const VideoPresenter &) = delete;

    // ---- the native window ----
    void SetWindowID(std::uint64_t id); // 0 unbinds
    std::uint64_t windowID() const { return windowId.load(); }
    // The native window was resized: the next picture is drawn at that size.
    void ResizeDrawing(int width, int height);
    // Whether the window can be seen (its tab shown, its window not
    // minimised, not covered by a full-screen window): pictures for a window
    // nobody sees are neither converted nor drawn.
    void setWindowSeen(bool seen) { windowSeen_ = seen; }
    // Whether the window's image may use shared memory with the X server
    // (the default); false takes SDL's window surface. Before the first draw.
    void setSharedMemoryAllowed(bool allowed) { sharedMemoryAllowed_ = allowed; }
    bool windowSeen() const { return windowSeen_.load(std::memory_order_relaxed); }
    // Draws one YUV 4:2:0 picture (or a raw buffer with stride width) over
    // the whole window; 1 when drawn. With no window (unbound) it frees the
    // window's image instead (destroyDrawing).
    int DrawData(const AVFrame *frame, int width, int height);
    int DrawV4L2Data(const std::uint8_t *yuv, int width, int height);
    void destroyDrawing();

    // ---- pictures (display thread) ----
    // A decoded camera picture; the first one after a size change only
    // prepares the output. draw: the tile shows it.
    void showCamera(const AVFrame *picture, bool draw);
    // A decoded shared picture; orientation is head byte 2 (1 upright).
    void showShare(ShareKind kind, const AVFrame *picture, int orientation);
    // A share is not being watched: the next picture prepares anew (and
    // brings the share's tab forward again).
    void shareNotWatched();
    // Frees the output picture, its memory and its scaler (on the display
    // thread, or once it has ended).
    void releasePictures();

    // Whether the window shows a drawn camera picture (any thread). It
    // starts false and after awaitPicture; the first picture drawn, and the
    // stream's end (streamEnded, display thread) tell the sink.
    bool showsPicture() const { return showsPicture_.load(); }
    void awaitPicture() { showsPicture_ = false; }
    void streamEnded();

    // Called on the display thread with each shown camera picture, before
    // drawing (benchmarks and tests watch it).
    std::function<void(const AVFrame *)> pictureObserver;

    // Camera pictures drawn into the window so far (any thread).
    std::int64_t drawnPictures() const { return drawnPictures_.load(std::memory_order_relaxed); }
    // Benchmark runs against the simulated crowd set this: each drawn camera
    // picture's latency stripe (media/latencystripe.h) is read back and its
    // time from send to draw kept. Off, it costs one relaxed load a picture.
    std::atomic<bool> latencyStripe{false};
    // The send-to-draw times kept since the last call, in milliseconds (any thread).
    std::vector<int> takeLatencies();

    // ---- shared screen and document ----
    // 0: the screen goes to the GUI as a picture; 1: it is drawn into the
    // channel's window. A hand-off under way finishes first.
    void SetScreenPictureMode(int mode);
    int screenPictureMode() const { return screenPictureMode_.load(); }

private:
    bool preparePicture(int width, int height, AVPixelFormat format);
    // Converts a shared picture into the output in format, turned upright;
    // on a new size or format the share's tab comes forward.
    bool convertShare(ShareKind kind, const AVFrame *picture, AVPixelFormat format, int orientation);
    void handOffScreen(const QImage &picture);

    MediaSink &sink_;

    // Output picture (display thread).
    AVFrame *outFrame_ = nullptr;
    std::vector<std::uint8_t> pictureBuffer;
    SwsContext *pictureScaler_ = nullptr;
    int outWidth = 0;
    int outHeight = 0;
    AVPixelFormat outSourceFormat_ = AV_PIX_FMT_NONE;
    bool pictureReady = false;

    // Held while a screen picture is handed over, and by SetScreenPictureMode.
    std::mutex handOffMutex_;
    std::atomic<int> screenPictureMode_{0};

    void keepLatency(const AVFrame *drawn);
    // DrawData's work, run while the sink holds the window layout steady.
    int drawIntoWindow(const AVFrame *frame, int width, int height, std::uint64_t id);
    // The window's image for id, made when the window changed (drawMutex_ held).
    bool prepareImage(std::uint64_t id);
    // Scales and converts one picture into the window's pixels (drawMutex_ held).
    bool convertIntoWindow(const AVFrame *frame, int width, int height, const WindowImage::Target &target);

    std::atomic<std::int64_t> drawnPictures_{0};
    std::atomic<bool> showsPicture_{false};
    // At most kMaxLatencies kept between two takes; later ones are not kept.
    static constexpr std::size_t kMaxLatencies = 1 << 16;
    std::mutex latencyMutex_;
    std::vector<int> latencies_;

    // Drawing.
    std::atomic<std::uint64_t> windowId{0};
    std::atomic<bool> windowSeen_{true};
    std::atomic<bool> sharedMemoryAllowed_{true};
    std::mutex drawMutex_;
    std::unique_ptr<WindowImage> image_;
    std::uint64_t imageFor_ = 0;
    SwsContext *drawScaler_ = nullptr;
    // The picture's samples picked for the window's pixels, and where from
    // (for picture width, height, window width, height, padded width, height).
    std::vector<std::uint8_t> sampled_;
    std::vector<int> lumaColumns_, lumaRows_, chromaColumns_, chromaRows_;
    std::array<int, 6> sampledFor_{};
    // The size the window was last resized to (0 before a resize).
    std::atomic<int> resizedWidth_{0};
    std::atomic<int> resizedHeight_{0};
    std::atomic<bool> resizePending_{false};
};
