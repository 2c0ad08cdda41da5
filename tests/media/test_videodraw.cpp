// Drawing into a real X window (Xvfb in CI): pictures scaled to the window
// on both roads (shared memory, SDL's window surface), the camera preview
// path, a window that grows, the drawing switch of the owner, a window
// nobody sees, the name overlay in a tile, and the X connections and shared
// memory a tile holds: none opened per picture for a missing window, all
// given back once the tile is unbound. (A bound tile fed through the
// dispatcher is the session's test, in test_videosim.)
#include "ffmpeglink.h"
#include "latencystripe.h"
#include "mediatestsupport.h"
#include "sharedsegments.h"
#include "waitfor.h"
#include "windowimage.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <xcb/xcb.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
// Last: Xlib's macros.
#include "xtestwindow.h"

using namespace mediatest;

// The X connections opened through xcb_connect (the shared-memory road's),
// counted at the library's door: the process's own definitions come before
// the library's, which they call.
namespace {
std::mutex xcbConnectionsMutex;
std::set<xcb_connection_t *> xcbConnections;
std::atomic<int> xcbConnects{0};

int openXcbConnections()
{
    std::lock_guard<std::mutex> lock(xcbConnectionsMutex);
    return static_cast<int>(xcbConnections.size());
}

bool noSegmentsOfOurs()
{
    return sharedSegmentsMadeBy(getpid()).empty();
}
} // namespace

extern "C" xcb_connection_t *xcb_connect(const char *display, int *screen)
{
    using Connect = xcb_connection_t *(*)(const char *, int *);
    static const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "xcb_connect"));
    xcb_connection_t *connection = connect(display, screen);
    ++xcbConnects;
    std::lock_guard<std::mutex> lock(xcbConnectionsMutex);
    xcbConnections.insert(connection);
    return connection;
}

extern "C" void xcb_disconnect(xcb_connection_t *connection)
{
    using Disconnect = void (*)(xcb_connection_t *);
    static const auto disconnect = reinterpret_cast<Disconnect>(dlsym(RTLD_NEXT, "xcb_disconnect"));
    {
        std::lock_guard<std::mutex> lock(xcbConnectionsMutex);
        xcbConnections.erase(connection);
    }
    disconnect(connection);
}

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

// The window grows: a tile in a layout change (the main window tells the
// channel), or the camera preview's dock (only the X server tells).
TEST_F(XWindowDrawing, ResizedWindowIsFilledAgain)
{
    const struct {
        const char *what;
        bool ownerSays;
        bool sharedMemory;
    } cases[] = {{"a tile", true, true}, {"the preview", false, true}, {"a tile, SDL's surface", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CFFmpgLink link(&sink_);
        link.SetWindowID(window_);
        link.setSharedMemoryAllowed(c.sharedMemory);
        XResizeWindow(x_.display(), window_, kWidth / 2, kHeight / 2);
        XSync(x_.display(), False);
        const auto red = solidYuv(176, 144, 81, 90, 240);
        const auto green = solidYuv(176, 144, 145, 54, 34);
        ASSERT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.2; },
                            std::chrono::milliseconds(3000)));
        XResizeWindow(x_.display(), window_, kWidth, kHeight);
        XSync(x_.display(), False);
        if (c.ownerSays)
            link.ResizeDrawing(kWidth, kHeight);
        EXPECT_TRUE(waitFor([&] { return link.DrawV4L2Data(green.data(), 176, 144) == 1 && shareNear(0, 255, 0) > 0.9; },
                            std::chrono::milliseconds(3000)))
            << "only the old size was drawn";
        link.Close();
    }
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


// ---------------------------------------------------------------------------
// Pictures scaled into the window

// Four quarters, BT.601: red, green / blue, white.
std::vector<std::uint8_t> quarters(int width, int height)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 3 / 2));
    const std::uint8_t yuv[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
    std::uint8_t *u = picture.data() + width * height;
    std::uint8_t *v = u + width * height / 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int quarter = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            picture[static_cast<std::size_t>(y * width + x)] = yuv[quarter][0];
            if (y % 2 == 0 && x % 2 == 0) {
                u[(y / 2) * (width / 2) + x / 2] = yuv[quarter][1];
                v[(y / 2) * (width / 2) + x / 2] = yuv[quarter][2];
            }
        }
    }
    return picture;
}

struct ScaleCase {
    const char *name;
    bool sharedMemory;
    int width;
    int height;
};

class ScaledIntoTheWindow : public ::testing::TestWithParam<ScaleCase>
{
};

// The picture covers the whole window whatever its size, each quarter where
// it belongs and in its colour (the window's byte order, rows padded to the
// server's stride), on either road.
TEST_P(ScaledIntoTheWindow, EachQuarterWhereItBelongs)
{
    if (!XTestWindow::haveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    const ScaleCase &c = GetParam();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    XTestWindow x;
    ASSERT_TRUE(x.open(0, 0, c.width, c.height));
    FakeMediaSink sink;
    VideoPresenter presenter(sink);
    presenter.setSharedMemoryAllowed(c.sharedMemory);
    presenter.SetWindowID(x.window());
    const auto picture = quarters(352, 288);
    const int w = c.width;
    const int h = c.height;
    const struct {
        int x;
        int y;
        unsigned long colour;
    } places[] = {{w / 4, h / 4, 0xFF0000},         {3 * w / 4, h / 4, 0x00FF00}, {w / 4, 3 * h / 4, 0x0000FF},
                  {3 * w / 4, 3 * h / 4, 0xFFFFFF}, {1, 1, 0xFF0000},           {w - 2, h - 2, 0xFFFFFF}};
    const auto allInPlace = [&] {
        for (const auto &place : places) {
            if (!XTestWindow::near(x.pixel(place.x, place.y), place.colour))
                return false;
        }
        return true;
    };
    // The first picture may come before the server has mapped the window.
    EXPECT_TRUE(waitFor([&] { return presenter.DrawV4L2Data(picture.data(), 352, 288) == 1 && allInPlace(); },
                        std::chrono::milliseconds(3000)));
    for (const auto &place : places)
        EXPECT_TRUE(XTestWindow::near(x.pixel(place.x, place.y), place.colour))
            << "at " << place.x << "," << place.y << ": " << std::hex << x.pixel(place.x, place.y);
    presenter.destroyDrawing();
}

INSTANTIATE_TEST_SUITE_P(Roads, ScaledIntoTheWindow,
                         ::testing::Values(ScaleCase{"SharedSmaller", true, 200, 150},
                                           ScaleCase{"SharedLarger", true, 500, 400},
                                           ScaleCase{"SharedOddWidth", true, 201, 151},
                                           ScaleCase{"SdlSmaller", false, 200, 150},
                                           ScaleCase{"SdlOddWidth", false, 201, 151}),
                         [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

// A window destroyed under a drawing channel (the meeting window closing
// while a picture comes) is neither drawn into nor fatal; the channel draws
// again once given a window that exists.
TEST_F(XWindowDrawing, WindowThatGoesIsLeftAlone)
{
    CFFmpgLink link(&sink_);
    XTestWindow gone;
    ASSERT_TRUE(gone.open(0, 0, 160, 120));
    link.SetWindowID(gone.window());
    const auto red = solidYuv(176, 144, 81, 90, 240);
    ASSERT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1; }));
    gone.destroyWindow();
    EXPECT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 0; }));
    EXPECT_EQ(link.DrawV4L2Data(red.data(), 176, 144), 0);
    link.SetWindowID(window_);
    EXPECT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1 && shareNear(255, 0, 0) > 0.9; }));
    link.Close();
}

// A tile bound to a window that does not exist (gone, or not made yet)
// tries again at every picture, asking on the connection it has: no X
// connection is opened and closed for a picture.
TEST_F(XWindowDrawing, MissingWindowCostsNoConnectionPerPicture)
{
    ASSERT_TRUE(WindowImage::sharedMemoryUsable());
    XTestWindow gone;
    ASSERT_TRUE(gone.open(0, 0, 160, 120));
    const Window goneId = gone.window();
    gone.destroyWindow();
    const struct {
        const char *name;
        Window id;
    } missing[] = {{"gone", goneId}, {"not made yet", window_ + 0x1000}};
    const auto red = solidYuv(176, 144, 81, 90, 240);
    for (const auto &window : missing) {
        SCOPED_TRACE(window.name);
        VideoPresenter presenter(sink_);
        presenter.SetWindowID(window.id);
        const int connects = xcbConnects;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(presenter.DrawV4L2Data(red.data(), 176, 144), 0);
        EXPECT_EQ(xcbConnects - connects, 0);
    }
}

// A channel unbound from its window (the preview closed) gives back the
// window's image at its next picture: its X connection and its shared memory.
TEST_F(XWindowDrawing, UnboundChannelGivesBackItsConnectionAndMemory)
{
    ASSERT_TRUE(WindowImage::sharedMemoryUsable());
    ASSERT_TRUE(waitFor(noSegmentsOfOurs));
    const int connections = openXcbConnections();
    CFFmpgLink link(&sink_);
    link.SetWindowID(window_);
    const auto red = solidYuv(176, 144, 81, 90, 240);
    ASSERT_TRUE(waitFor([&] { return link.DrawV4L2Data(red.data(), 176, 144) == 1; }));
    EXPECT_EQ(openXcbConnections(), connections + 1);
    EXPECT_FALSE(noSegmentsOfOurs());
    link.SetWindowID(0);
    EXPECT_EQ(link.DrawV4L2Data(red.data(), 176, 144), 0);
    EXPECT_EQ(openXcbConnections(), connections);
    // The server lets go of its side a little later.
    EXPECT_TRUE(waitFor(noSegmentsOfOurs));
    link.Close();
}

// ---------------------------------------------------------------------------
// A bound tile fed with a stream

// Encoded camera messages of one picture, repeated.
std::vector<SentMessage> encodedStream(const std::vector<std::uint8_t> &picture, int frames)
{
    FakeMediaSink sink;
    CFFmpgLink sender(&sink);
    sender.sendVideo = 1;
    sender.encode_init(352, 288, 25, 2);
    for (int n = 0; n < frames; ++n)
        sender.encode_video_v4l2(picture.data());
    return sink.messages();
}

class TileDrawing : public XWindowDrawing
{
protected:
    void TearDown() override
    {
        if (link_)
            link_->Close();
    }

    // A tile's channel on the test's window, its display thread running.
    CFFmpgLink &bindTile(std::chrono::milliseconds streamEndDelay = std::chrono::milliseconds(0))
    {
        link_ = std::make_unique<CFFmpgLink>(&sink_);
        if (streamEndDelay.count() > 0)
            link_->setStreamEndDelay(streamEndDelay);
        link_->SetWindowID(window_);
        link_->setSenderName("Alice");
        link_->pictureObserver = [this](const AVFrame *) { ++decoded_; };
        link_->decode_init_videoCodec();
        link_->CreateDisplayThread();
        link_->drawEnabled = true;
        return *link_;
    }

    void feed(const std::vector<SentMessage> &stream)
    {
        std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
        for (const SentMessage &m : stream) {
            link_->HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow, -1, m.head.key,
                                    m.head.codec, interval);
            // As a camera sends: the queue never overflows.
            waitFor([&] { return link_->queuedFrames() == 0; }, std::chrono::milliseconds(2000));
        }
    }

    std::unique_ptr<CFFmpgLink> link_;
    std::atomic<int> decoded_{0};
};

// A window nobody sees (a hidden tab, a minimised window) gets no pictures,
// but its stream is decoded on, so that it shows at once when seen again.
TEST_F(TileDrawing, WindowNobodySeesIsNotDrawnButDecodedOn)
{
    CFFmpgLink &tile = bindTile();
    tile.setWindowSeen(false);
    const auto stream = encodedStream(solidYuv(352, 288, 81, 90, 240), 10);
    feed(stream);
    ASSERT_TRUE(waitFor([&] { return decoded_.load() >= 9; }));
    EXPECT_EQ(tile.drawnPictures(), 0);
    EXPECT_LT(shareNear(255, 0, 0), 0.1) << "drawn although not seen";
    tile.setWindowSeen(true);
    std::vector<SentMessage> more(stream.begin() + 1, stream.end()); // no key frame needed
    feed(more);
    EXPECT_TRUE(waitFor([&] { return tile.drawnPictures() > 0 && shareNear(255, 0, 0) > 0.9; }));
}

// A tile whose stream has ended (unbound from its user, or the sender
// stopped) gives back its window's image: its X connection and its shared
// memory; a new stream makes them again.
TEST_F(TileDrawing, TileWhoseStreamEndedGivesBackItsConnectionAndMemory)
{
    ASSERT_TRUE(WindowImage::sharedMemoryUsable());
    ASSERT_TRUE(waitFor(noSegmentsOfOurs));
    const int connections = openXcbConnections();
    CFFmpgLink &tile = bindTile(std::chrono::milliseconds(300));
    const auto stream = encodedStream(solidYuv(352, 288, 81, 90, 240), 6);
    feed(stream);
    ASSERT_TRUE(waitFor([&] { return tile.drawnPictures() > 0; }));
    EXPECT_FALSE(noSegmentsOfOurs());
    EXPECT_TRUE(waitFor([&] { return openXcbConnections() == connections && noSegmentsOfOurs(); }));
    const std::int64_t drawn = tile.drawnPictures();
    feed(stream);
    EXPECT_TRUE(waitFor([&] { return tile.drawnPictures() > drawn && shareNear(255, 0, 0) > 0.9; }));
}

// The sender's name, in red in the upper right corner, is in the tile's
// pixels while the caption line is on, and only then.
TEST_F(TileDrawing, NameOverlayIsDrawnIntoTheTile)
{
    const auto stream = encodedStream(solidYuv(352, 288, 16, 128, 128), 6);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "caption line on" : "caption line off");
        decoded_ = 0;
        CFFmpgLink &tile = bindTile();
        tile.textLineOn = on;
        feed(stream);
        ASSERT_TRUE(waitFor([&] { return tile.drawnPictures() >= 4; }));
        // The upper right quarter: some red text, or none.
        int red = 0;
        for (int y = 0; y < kHeight / 2; y += 2)
            for (int x = kWidth / 2; x < kWidth; x += 2)
                red += XTestWindow::near(x_.pixel(x, y), 0xFF0000, 90) ? 1 : 0;
        if (on)
            EXPECT_GT(red, 5);
        else
            EXPECT_EQ(red, 0);
        link_->Close();
        link_.reset();
    }
}

} // namespace
