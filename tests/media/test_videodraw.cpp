// SDL drawing into a real X window (Xvfb in CI): the camera preview path, a
// window that grows, and the drawing switch of the owner. (A bound tile fed
// through the dispatcher is the session's test, in test_videosim.)
#include "ffmpeglink.h"
#include "latencystripe.h"
#include "mediatestsupport.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
// Last: Xlib's macros.
#include "xtestwindow.h"

using namespace mediatest;

namespace {

class XWindowDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XTestWindow::haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(x_.open(0, 0, kWidth, kHeight));
        window_ = x_.window();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    double shareNear(int r, int g, int b) { return x_.shareNear(r, g, b, kWidth, kHeight); }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    FakeMediaSink sink_;
    XTestWindow x_;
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
    XResizeWindow(x_.display(), window_, kWidth / 2, kHeight / 2);
    XSync(x_.display(), False);
    const auto red = solidYuv(176, 144, 81, 90, 240);
    ASSERT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.2; },
                        std::chrono::milliseconds(3000)));
    // The tile grows (a layout change); the main window tells the channel.
    XResizeWindow(x_.display(), window_, kWidth, kHeight);
    XSync(x_.display(), False);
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

// Benchmark runs read the crowd's stripe back from every drawn camera
// picture; a picture that carries no clip position, or a run without the
// switch, keeps nothing. Drawn pictures are counted either way.
TEST_F(XWindowDrawing, DrawnCameraPicturesGiveTheirSendToDrawTime)
{
    struct Case {
        const char *what;
        bool switchOn;
        int stripe; // the position painted; -2: the one the crowd sends now
        std::size_t kept;
    };
    const Case cases[] = {
        {"the clip's current picture", true, -2, 1},
        {"switch off", false, -2, 0},
        {"no clip position", true, 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VideoPresenter presenter(sink_);
        presenter.SetWindowID(window_);
        presenter.latencyStripe = c.switchOn;
        const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        // -2: the position the crowd sends at this moment.
        const int position = c.stripe == -2 ? static_cast<int>(nowMs / LatencyStripe::kFrameMs % LatencyStripe::kClipFrames)
                                            : c.stripe;
        AVFrame *picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = 352;
        picture->height = 288;
        ASSERT_EQ(av_frame_get_buffer(picture, 0), 0);
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], 128, static_cast<std::size_t>(picture->linesize[plane]) * (plane ? 144 : 288));
        LatencyStripe::paint(picture->data[0], picture->linesize[0], static_cast<std::uint8_t>(position));
        presenter.showCamera(picture, true); // the first after a size change only prepares
        presenter.showCamera(picture, true);
        av_frame_free(&picture);
        EXPECT_EQ(presenter.drawnPictures(), 1);
        const std::vector<int> kept = presenter.takeLatencies();
        ASSERT_EQ(kept.size(), c.kept);
        if (!kept.empty()) {
            EXPECT_GE(kept[0], 0);
            EXPECT_LT(kept[0], 1000) << "sent in this loop of the clip";
        }
        EXPECT_TRUE(presenter.takeLatencies().empty()) << "taken once";
        presenter.destroyDrawing();
    }
}

// A full wall starts and ends at once: every tile's thread makes its SDL
// window, renderer and texture and frees them again at the same moment (as
// the display threads of 24 tiles do when the streams begin and when the
// meeting closes). SDL's window list must come through whole.
TEST_F(XWindowDrawing, ManyTilesMakeAndFreeTheirDrawingAtOnce)
{
    constexpr int kTiles = 24;
    constexpr int kRounds = 10;
    std::vector<std::unique_ptr<XTestWindow>> windows;
    std::vector<std::unique_ptr<CFFmpgLink>> links;
    for (int i = 0; i < kTiles; ++i) {
        windows.push_back(std::make_unique<XTestWindow>());
        ASSERT_TRUE(windows.back()->open(0, 0, 64, 48));
        links.push_back(std::make_unique<CFFmpgLink>(&sink_));
        links.back()->SetWindowID(windows.back()->window());
    }
    const auto picture = solidYuv(176, 144, 81, 90, 240);
    std::atomic<int> drawn{0};
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kTiles; ++i) {
            threads.emplace_back([&, i] {
                // All start together, as the streams of a wall do.
                ready.fetch_add(1);
                while (ready.load() < kTiles)
                    std::this_thread::yield();
                drawn += links[static_cast<std::size_t>(i)]->DrawV4L2Data(picture.data(), 176, 144);
                links[static_cast<std::size_t>(i)]->ReleaseDrawing();
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    EXPECT_EQ(drawn.load(), kTiles * kRounds);
    for (auto &link : links)
        link->Close();
}

} // namespace
