// Two participants exchange camera, screen and document video through the
// simulated conference server on 127.0.0.1: the session ("alice") and a
// second, hand-made client ("bob") with codec channels of its own. Alice
// draws bob's camera into a real X window (Xvfb in CI); skipped without one.
#include "fakevideowindow.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "freeport.h"
#include "mcusimprocess.h"
#include "mediatestsupport.h"
#include "secondclient.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <udt/udt.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
// Last: Xlib's macros.
#include "xtestwindow.h"

using namespace mediatest;

namespace {

class ThroughTheServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keep the single-instance guard off the fixed port its own tests use.
        Zembrica::setSingleInstancePort(freeTcpPort());
        if (!XTestWindow::haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(tile_.open(0, 0, 352, 288));
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

        zembrica->meeting().videoWinIds[0] = tile_.window();
        zembrica->publishMainWindow(&window_);
        zembrica->roomState().mainWindowReady = 1;
        ASSERT_TRUE(server_.start(QStringLiteral("user alice pw\nuser bob pw\nroom 1 大厅\n"))) << server_.errorText().toStdString();
    }

    void TearDown() override
    {
        bob_.stop();
        if (tile_.display()) {
            // Every display thread ends before its X window goes away.
            zembrica->closeMediaChannels();
            zembrica->CloseSocket();
            zembrica->withdrawMainWindow(&window_);
            tile_.close();
        }
    }

    void enterRoom() { ASSERT_TRUE(enterRoomWithBob(server_, bob_)); }

    double tileShareNear(int r, int g, int b) { return tile_.shareNear(r, g, b, 352, 288, 8); }

    FakeWindow window_;
    McuSimProcess server_;
    // Counted by bob's display thread, which ends with bob after the test.
    std::atomic<int> bobShown_{0};
    SecondClient bob_;
    XTestWindow tile_;
};

TEST_F(ThroughTheServer, CameraScreenAndDocumentReachTheOtherSideAndAreShown)
{
    enterRoom();

    // Bob's camera, drawn into alice's tile 0.
    zembrica->deliverVideoSetting("bob", 0);
    // Bob's channels send through his own connection.
    FakeMediaSink bobSink;
    bobSink.forward = [this](const char *data, int size) { return bob_.sendAsSelf(data, size); };
    CFFmpgLink bobCamera(&bobSink);
    bobCamera.sendVideo = 1;
    ASSERT_EQ(bobCamera.encode_init(352, 288, 25, 2), 1);
    const auto green = solidYuv(352, 288, 145, 54, 34);
    EXPECT_TRUE(waitFor(
        [&] {
            bobCamera.encode_video_v4l2(green.data());
            return tileShareNear(0, 255, 0) > 0.9;
        },
        std::chrono::milliseconds(10000)))
        << "bob's camera is not shown in alice's tile";
    EXPECT_GT(zembrica->statistics().receivedVideoFrames.load(), 0);

    // Bob's screen and document area, shown upright in alice's share pages.
    zembrica->prepareShareDecoder(&zembrica->mediaChannels().screenLink(), false);
    zembrica->prepareShareDecoder(&zembrica->mediaChannels().fileLink(), true);
    CFFmpgLink bobScreen(&bobSink);
    CFFmpgLink bobDocument(&bobSink);
    for (CFFmpgLink *link : {&bobScreen, &bobDocument})
        ASSERT_EQ(link->encode_init(320, 240, 5, 2), 1);
    bobScreen.sendScreen = 1;
    bobDocument.sendDocument = 1;
    const auto page = whiteOverBlackBgra(320, 240);
    QImage document;
    EXPECT_TRUE(waitFor(
        [&] {
            bobScreen.encode_screen(page.data());
            bobDocument.encode_file(page.data());
            std::lock_guard<std::mutex> lock(window_.mutex);
            document = window_.documentPicture;
            return window_.screenPictures.load() > 0 && !document.isNull();
        },
        std::chrono::milliseconds(10000)));
    ASSERT_FALSE(document.isNull());
    EXPECT_GT(qGray(document.pixel(document.width() / 2, document.height() / 8)), 200) << "document upright";
    {
        std::lock_guard<std::mutex> lock(window_.mutex);
        EXPECT_GT(qGray(window_.screenPicture.pixel(160, 20)), 200) << "screen upright";
    }

    // Alice's camera, decoded by bob.
    bob_.camera.pictureObserver = [this](const AVFrame *) { ++bobShown_; };
    bob_.camera.decode_init_videoCodec();
    bob_.camera.CreateDisplayThread();
    zembrica->mediaChannels().videoLink().sendVideo = 1;
    ASSERT_EQ(zembrica->mediaChannels().videoLink().encode_init(352, 288, 25, 2), 1);
    EXPECT_TRUE(waitFor(
        [&] {
            zembrica->mediaChannels().videoLink().encode_video_v4l2(green.data());
            return bobShown_.load() >= 3;
        },
        std::chrono::milliseconds(10000)))
        << "alice's camera did not reach bob";
    const auto relayed = server_.frames(Wire::Video);
    ASSERT_FALSE(relayed.empty());
    EXPECT_EQ(GbkText::readFieldUnicode(relayed.front().payload.constData() + 8, Wire::kNameSize).isEmpty(), false);
    zembrica->mediaChannels().videoLink().sendVideo = 0;
    bob_.camera.Close();
}

// ---------------------------------------------------------------------------
// The session's whole receive path into a real X window, without a server:
// frames in through the dispatcher, the picture out in a bound tile.

class BoundTile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XTestWindow::haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(tile_.open(0, 0, 320, 240));
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        zembrica->meeting().videoWinIds[3] = tile_.window();
        zembrica->publishMainWindow(&window_);
        zembrica->roomState().mainWindowReady = 1;
    }

    void TearDown() override
    {
        if (!tile_.display())
            return;
        // Every display thread ends before its X window goes away.
        zembrica->closeMediaChannels();
        zembrica->withdrawMainWindow(&window_);
        tile_.close();
    }

    double shareNear(int r, int g, int b) { return tile_.shareNear(r, g, b, 320, 240); }

    FakeWindow window_;
    XTestWindow tile_;
};

TEST_F(BoundTile, ShowsTheRemoteCamera)
{
    FakeMediaSink remote;
    remote.setSenderName(QStringLiteral("远端"));
    CFFmpgLink sender(&remote);
    sender.sendVideo = 1;
    ASSERT_EQ(sender.encode_init(352, 288, 25, 2), 1);
    const auto green = solidYuv(352, 288, 145, 54, 34); // BT.601 green
    for (int n = 0; n < 5; ++n)
        sender.encode_video_v4l2(green.data());

    zembrica->deliverVideoSetting(GbkText::fromUnicode(QStringLiteral("远端")).constData(), 3);
    for (const SentMessage &m : remote.messages()) {
        std::vector<char> payload(m.raw.begin() + Wire::kHeadSize, m.raw.end());
        zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Video);
    }
    EXPECT_TRUE(waitFor([&] { return shareNear(0, 255, 0) > 0.9; }, std::chrono::milliseconds(5000)));
}

} // namespace
