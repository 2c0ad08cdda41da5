// SDL drawing into a real X window (Xvfb in CI): the camera preview path and
// the whole receive path, frames in through the dispatcher, picture out in
// the window of a bound tile.
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediatestsupport.h"
#include "waitfor.h"
#include "zembrica.h"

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
        zembrica->mainWindowReady = 1;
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
    Display *display_ = nullptr;
    Window window_ = 0;
};

// A YUV 4:2:0 picture of one colour.
std::vector<std::uint8_t> solidYuv(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 3 / 2));
    std::memset(picture.data(), y, static_cast<std::size_t>(width * height));
    std::memset(picture.data() + width * height, u, static_cast<std::size_t>(width * height / 4));
    std::memset(picture.data() + width * height * 5 / 4, v, static_cast<std::size_t>(width * height / 4));
    return picture;
}

TEST_F(XWindowDrawing, PreviewFillsTheNativeWindow)
{
    CFFmpgLink link;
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
    CFFmpgLink link;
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

TEST_F(XWindowDrawing, NothingIsDrawnBeforeTheMainWindowIsReady)
{
    zembrica->mainWindowReady = 0;
    CFFmpgLink link;
    link.SetWindowID(window_);
    const auto red = solidYuv(176, 144, 81, 90, 240);
    EXPECT_EQ(link.DrawV4L2Data(red.data(), 176, 144), 0);
}

TEST_F(XWindowDrawing, BoundTileShowsTheRemoteCamera)
{
    FakeWindow window;
    window.videoWinIds[3] = window_;
    zembrica->publishMainWindow(&window);

    CFFmpgLink sender;
    MessageRecorder recorder;
    sender.sender = recorder.sender();
    sender.sendVideo = 1;
    GbkText::writeField(zembrica->userNameData.userName, Wire::kNameSize, QStringLiteral("远端"));
    ASSERT_EQ(sender.encode_init(352, 288, 25, 2), 1);
    const auto green = solidYuv(352, 288, 145, 54, 34); // BT.601 green
    for (int n = 0; n < 5; ++n)
        sender.encode_video_v4l2(green.data());

    zembrica->deliverVideoSetting(GbkText::fromUnicode(QStringLiteral("远端")).constData(), 3);
    for (const SentMessage &m : recorder.messages()) {
        std::vector<char> payload(m.raw.begin() + Wire::kHeadSize, m.raw.end());
        zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Video);
    }
    EXPECT_TRUE(waitFor([&] { return shareNear(0, 255, 0) > 0.9; }, std::chrono::milliseconds(5000)));
    zembrica->withdrawMainWindow(&window);
}

} // namespace
