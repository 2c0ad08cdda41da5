#pragma once

// A plain X window for the drawing and grabbing tests (Xvfb in CI), on a
// display connection of the test's own, and what the X server shows in it
// read back. Include it last: Xlib's macros (None, Bool, Status) clash with
// names in Qt and GoogleTest headers.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

class XTestWindow
{
public:
    static bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

    XTestWindow() = default;
    ~XTestWindow() { close(); }
    XTestWindow(const XTestWindow &) = delete;
    XTestWindow &operator=(const XTestWindow &) = delete;

    // A mapped window with that background (0xRRGGBB on a 24-bit screen).
    // overrideRedirect: placed exactly where asked, no window manager moves it.
    bool open(int left, int top, int width, int height, unsigned long background = 0, bool overrideRedirect = false)
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect ? True : False;
        attributes.background_pixel = background;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, window_);
        XSync(display_, False);
        return true;
    }

    void destroyWindow()
    {
        if (display_ && window_) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
        }
        window_ = 0;
    }

    void close()
    {
        destroyWindow();
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }

    Display *display() const { return display_; }
    Window window() const { return window_; }

    // The colour at one place of the window, 0xRRGGBB.
    unsigned long pixel(int x, int y) const
    {
        XImage *image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }

    static bool near(unsigned long pixel, unsigned long colour, int tolerance = 40)
    {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF))
                >= tolerance)
                return false;
        }
        return true;
    }

    // Share of the pixels of a width x height area of the window whose colour
    // is near (r, g, b), one pixel in step each way; what lies outside a
    // smaller window counts as not near.
    double shareNear(int r, int g, int b, int width, int height, int step = 4) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        const int shownWidth = std::min(attributes.width, width);
        const int shownHeight = std::min(attributes.height, height);
        XImage *image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(shownWidth),
                                  static_cast<unsigned>(shownHeight), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int near = 0;
        for (int y = 0; y < shownHeight; y += step) {
            for (int x = 0; x < shownWidth; x += step) {
                const unsigned long pixel = XGetPixel(image, x, y);
                near += std::abs(static_cast<int>((pixel >> 16) & 0xFF) - r) < 40
                                && std::abs(static_cast<int>((pixel >> 8) & 0xFF) - g) < 40
                                && std::abs(static_cast<int>(pixel & 0xFF) - b) < 40
                            ? 1
                            : 0;
            }
        }
        XDestroyImage(image);
        return near / static_cast<double>(((width + step - 1) / step) * ((height + step - 1) / step));
    }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
};
