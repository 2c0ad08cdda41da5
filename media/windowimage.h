#pragma once

// The pixels of one native window: the presenter converts and scales a
// picture straight into them, in the window's own pixel format and at the
// window's size, and hands them to the X server.
//
// Two roads, chosen when the image is made:
//   - a shared-memory image (MIT-SHM) on a connection to the X server of the
//     image's own (images drawn from different threads never wait for each
//     other's writes to the server): the server reads the pixels in place, and a
//     picture is handed over without waiting for the server (a request sent
//     after it is answered once the server has read them; the next picture
//     waits for that answer, which at a camera's rate came long before). The
//     window's size is followed from the server's notices, so a resized
//     window is filled at once.
//   - SDL's window surface on a window made from the native id, where the
//     server has no shared memory (a display over the network): SDL copies
//     the pixels to the server and waits for it.
//
// Threads: an image is used by one thread at a time (the one that draws);
// SDL's objects are freed on the thread that made them (reset the image
// there). Images of different windows may be used from different threads.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

class WindowImage
{
public:
    // Where one picture goes: width x height pixels are shown; a converter
    // may write up to paddedWidth x paddedHeight (rows of stride bytes).
    struct Target {
        std::uint8_t *pixels = nullptr;
        int stride = 0;
        int width = 0;
        int height = 0;
        int paddedWidth = 0;
        int paddedHeight = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
    };

    virtual ~WindowImage() = default;

    // Makes the pixels ready for the next picture: the previous one has been
    // read by the server, the image has the window's current size. False when
    // nothing can be drawn now (the window has gone, or has no size).
    virtual bool begin(Target *target) = 0;
    // Hands the pixels written since begin to the server.
    virtual void present() = 0;
    // The owner resized the window to this size: the next picture is made at
    // it (the server may apply the resize a little later).
    virtual void resized(int width, int height) = 0;
    // The image can never draw again (its window has gone, or the server):
    // a new one may, once there is a window again.
    virtual bool broken() const = 0;

    // Whether the X server offers this program shared memory (asked once,
    // and again at most once a second while there is no server).
    static bool sharedMemoryUsable();

    // A shared-memory image of the native window, or nullptr when the X
    // server offers no shared memory to this program, the window does not
    // exist, or its pixel format is not one the pictures are converted to.
    static std::unique_ptr<WindowImage> makeShared(std::uint64_t window);
    // SDL's surface of a window made from the native id (SDL's video must
    // be initialised); nullptr when SDL cannot take the window.
    static std::unique_ptr<WindowImage> makeSdl(std::uint64_t window);
};
