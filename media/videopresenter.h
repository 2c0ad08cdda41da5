#pragma once

// The showing side of a codec channel: decoded camera pictures drawn by SDL
// into the channel's native window (a video-wall tile), shared screens
// handed to the GUI as pictures or drawn by SDL (the efficiency mode), and
// shared documents handed to the GUI as pictures.
//
// Threads: showCamera, showShare and shareNotWatched run on the channel's
// display thread, which owns the SDL window, renderer and texture (made
// lazily, destroyed by destroyDrawing on that thread when it ends).
// DrawV4L2Data may be called by a camera's capture thread instead (a
// channel that has no display thread). SetWindowID, ResizeDrawing and
// SetScreenPictureMode are safe from any thread.
// Nothing here waits for the GUI thread; the GUI thread waits at most for
// one hand-off (SetScreenPictureMode), never for a decode.

#include "mediasink.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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
    // The native window was resized: the next draw makes the SDL objects
    // anew, at the window's new size.
    void ResizeDrawing(int width, int height);
    // Draws one YUV 4:2:0 picture (or a raw buffer with stride width) over
    // the whole window; 1 when drawn.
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
    // 0: the screen goes to the GUI as a picture; 1: SDL draws it into the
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
    // Frees the SDL texture, renderer and window (drawMutex_ held).
    void freeSdlObjects();

    std::atomic<std::int64_t> drawnPictures_{0};
    // At most kMaxLatencies kept between two takes; later ones are not kept.
    static constexpr std::size_t kMaxLatencies = 1 << 16;
    std::mutex latencyMutex_;
    std::vector<int> latencies_;

    // Drawing.
    std::atomic<std::uint64_t> windowId{0};
    std::mutex drawMutex_;
    SDL_Window *sdlWindow_ = nullptr;
    SDL_Renderer *sdlRenderer_ = nullptr;
    SDL_Texture *sdlTexture_ = nullptr;
    std::uint64_t sdlWindowFor_ = 0;
    std::atomic<bool> drawingStale_{false};
    // The size the window was resized to (0 before a resize), and how many
    // more pictures may rebuild the drawing while SDL still sees another
    // size: the window system applies a resize some time after the widget.
    std::atomic<int> resizedWidth_{0};
    std::atomic<int> resizedHeight_{0};
    int resizeRetries_ = 0;
    int textureWidth = 0;
    int textureHeight = 0;
};
