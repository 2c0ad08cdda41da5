// SDL drawing into a real X window (Xvfb in CI): the camera preview path, a
// window that grows, and the drawing switch of the owner. (A bound tile fed
// through the dispatcher is the session's test, in test_videosim.)
#include "ffmpeglink.h"
#include "mediatestsupport.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace mediatest;

namespace {

class XWindowDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0,
                                      BlackPixel(display_, screen), BlackPixel(display_, screen));
        XMapWindow(display_, window_);
        XSync(display_, False);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    void TearDown() override
    {
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }

    // Share of the pixels of a kWidth x kHeight area whose colour is near
    // (r, g, b); what lies outside a smaller window counts as not near.
    double shareNear(int r, int g, int b)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        const int width = std::min(attributes.width, kWidth);
        const int height = std::min(attributes.height, kHeight);
        XImage *image = XGetImage(display_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int near = 0;
        for (int y = 0; y < height; y += 4) {
            for (int x = 0; x < width; x += 4) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const int pr = static_cast<int>((pixel >> 16) & 0xFF);
                const int pg = static_cast<int>((pixel >> 8) & 0xFF);
                const int pb = static_cast<int>(pixel & 0xFF);
                near += std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40 ? 1 : 0;
            }
        }
        XDestroyImage(image);
        return near / static_cast<double>((kWidth / 4) * (kHeight / 4));
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    FakeMediaSink sink_;
    Display *display_ = nullptr;
    Window window_ = 0;
};

TEST_F(XWindowDrawing, PreviewFillsTheNativeWindow)
{
    CFFmpgLink link(&sink_);
    link.SetWindowID(window_);
    const auto red = solidYuv(176, 144, 81, 90, 240); // BT.601 red
    ASSERT_EQ(link.DrawV4L2Data(red.data(), 176, 144), 1) << SDL_GetError();
    // A preview draws every captured picture; the first may come before the
    // server has mapped the window.
    EXPECT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.9; },
                        std::chrono::milliseconds(3000)))
        << "the small picture is stretched over the whole window " << shareNear(255, 0, 0) << " black "
        << shareNear(0, 0, 0);
    link.Close();
}

TEST_F(XWindowDrawing, ResizedWindowIsFilledAgain)
{
    CFFmpgLink link(&sink_);
    link.SetWindowID(window_);
    XResizeWindow(display_, window_, kWidth / 2, kHeight / 2);
    XSync(display_, False);
    const auto red = solidYuv(176, 144, 81, 90, 240);
    ASSERT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.2; },
                        std::chrono::milliseconds(3000)));
    // The tile grows (a layout change); the main window tells the channel.
    XResizeWindow(display_, window_, kWidth, kHeight);
    XSync(display_, False);
    link.ResizeDrawing(kWidth, kHeight);
    EXPECT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.9; },
                        std::chrono::milliseconds(3000)))
        << "only the old size was drawn";
    link.Close();
}

TEST_F(XWindowDrawing, NothingIsDrawnWhileTheOwnerForbidsIt)
{
    sink_.drawing = false;
    CFFmpgLink link(&sink_);
    link.SetWindowID(window_);
    const auto red = solidYuv(176, 144, 81, 90, 240);
    EXPECT_EQ(link.DrawV4L2Data(red.data(), 176, 144), 0);
}

} // namespace
