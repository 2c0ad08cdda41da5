// The screen and document grabbers on their capture threads: what they send
// and at what size, which thread does what, that they stop and join even
// while the GUI thread does not answer, and the grab through a connection of
// their own to the X server (Xvfb in CI; skipped without a display).
#include "capturethread.h"
#include "filecap.h"
#include "mediatestsupport.h"
#include "screencap.h"
#include "waitfor.h"
#include "x11screengrab.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
// Last: Xlib's macros.
#include "xtestwindow.h"

using namespace mediatest;

namespace {

using std::chrono::milliseconds;

int messagesOfType(const FakeMediaSink &sink, std::uint8_t type)
{
    int count = 0;
    for (const SentMessage &m : sink.messages())
        count += m.frame.type == type ? 1 : 0;
    return count;
}

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Under Qt's offscreen platform a grab shows the windows' backing stores:
// a window over the whole screen gives the desktop something to show.
class OffscreenGrabbers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        desktop.show();
    }

    // The video page as the meeting window gives it, counting the calls
    // and noting whether each came on the GUI thread.
    GrabPageSource page(std::uint64_t windowId, QSize size, bool sendingStopped = false)
    {
        return [this, windowId, size, sendingStopped]() -> std::optional<GrabPage> {
            ++pageAsked;
            if (!onGuiThread())
                ++pageAskedElsewhere;
            return GrabPage{windowId, size, sendingStopped};
        };
    }

    // Frameless: the platform's window frame would leave the screen's
    // corner uncovered.
    QWidget desktop{nullptr, Qt::FramelessWindowHint};
    FakeMediaSink sink;
    CFFmpgLink channel{&sink};
    std::atomic<int> pageAsked{0};
    std::atomic<int> pageAskedElsewhere{0};
};

TEST_F(OffscreenGrabbers, DesktopIsEncodedAndSentOnTheCaptureThreadAtItsRoundedSize)
{
    channel.sendScreen = 1;
    screenCap grabber(channel, page(0, QSize(800, 600)));
    grabber.start(milliseconds(20), 5, 2);
    ASSERT_TRUE(waitFor([&] { return messagesOfType(sink, Wire::Screen) >= 3; }));
    grabber.stop();
    EXPECT_FALSE(grabber.running());

    const QSize expected = GrabSize::desktop(QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(QSize(channel.encoderWidth(), channel.encoderHeight()), expected);
    EXPECT_EQ(sink.sentOnGuiThread.load(), 0) << "the GUI thread only says where to grab";
    EXPECT_GT(pageAsked.load(), 0);
    EXPECT_EQ(pageAskedElsewhere.load(), 0) << "the window is asked on the GUI thread only";

    const int sent = sink.messageCount();
    EXPECT_FALSE(waitFor([&] { return sink.messageCount() > sent; }, milliseconds(200))) << "sent after stop";
}

TEST_F(OffscreenGrabbers, NothingIsGrabbedWhileTheGateIsOff)
{
    channel.sendScreen = 0;
    screenCap grabber(channel, page(0, QSize(800, 600)));
    grabber.start(milliseconds(10), 5, 2);
    EXPECT_FALSE(waitFor([&] { return pageAsked.load() > 0; }, milliseconds(200))) << "the window was asked";
    grabber.stop();
    EXPECT_EQ(channel.encoderWidth(), 0) << "no grab, no encoder";
    EXPECT_EQ(sink.messageCount(), 0);
}

TEST_F(OffscreenGrabbers, StopSendingFlagStillOpensTheEncoderButSendsNothing)
{
    channel.sendScreen = 1;
    screenCap grabber(channel, page(0, QSize(800, 600), true));
    grabber.start(milliseconds(10), 5, 2);
    ASSERT_TRUE(waitFor([&] { return channel.encoderWidth() > 0 && pageAsked.load() > 2; }));
    grabber.stop();
    EXPECT_EQ(sink.messageCount(), 0);
}

TEST_F(OffscreenGrabbers, DocumentPageIsGrabbedBelowItsToolBarAndSentUpsideDown)
{
    desktop.hide();
    QWidget documentPage;
    documentPage.setGeometry(0, 0, 642, 521); // the page: 640 x 480 below its tool bar
    documentPage.show();
    channel.sendDocument = 1;
    fileCap grabber(channel, page(documentPage.winId(), documentPage.size()));
    grabber.start(milliseconds(20));
    ASSERT_TRUE(waitFor([&] { return messagesOfType(sink, Wire::Document) >= 1; }));
    grabber.stop();
    EXPECT_EQ(QSize(channel.encoderWidth(), channel.encoderHeight()), QSize(640, 480));
    const SentMessage first = sink.messages().front();
    EXPECT_EQ(first.head.codec, 0) << "orientation: upside down";
    EXPECT_EQ(first.head.sizeCode, 2);
    EXPECT_EQ(sink.sentOnGuiThread.load(), 0);
}

TEST_F(OffscreenGrabbers, DeletedWhileRunningJoinsAndLeavesNothingQueued)
{
    channel.sendScreen = 1;
    {
        screenCap grabber(channel, page(0, QSize(800, 600)));
        grabber.start(milliseconds(5), 5, 2);
        ASSERT_TRUE(waitFor([&] { return sink.messageCount() > 0; }));
    }
    // A request the capture thread made just before may still be queued: it
    // must go with the grabber, not reach the page source.
    const int asked = pageAsked.load();
    QCoreApplication::sendPostedEvents(); // whatever was queued runs now
    EXPECT_EQ(pageAsked.load(), asked);
}

TEST_F(OffscreenGrabbers, RestartsAfterAStop)
{
    channel.sendScreen = 1;
    screenCap grabber(channel, page(0, QSize(800, 600)));
    grabber.start(milliseconds(10), 5, 2);
    ASSERT_TRUE(waitFor([&] { return sink.messageCount() > 0; }));
    grabber.stop();
    const int sent = sink.messageCount();
    grabber.start(milliseconds(10), 5, 2);
    EXPECT_TRUE(waitFor([&] { return sink.messageCount() > sent; }));
    grabber.stop();
}

// ---------------------------------------------------------------------------
// The capture thread itself

TEST(CaptureThreadStop, WakesAThreadWaitingForTheGuiThreadAndDropsTheRequest)
{
    CaptureThread thread;
    std::mutex mutex;
    std::condition_variable asked;
    bool waiting = false;
    std::atomic<int> carriedOut{0};
    std::atomic<bool> answered{false};
    thread.start(milliseconds(10), [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            waiting = true;
        }
        asked.notify_all();
        const std::optional<int> answer = thread.askGuiThread<int>([&] { return ++carriedOut; });
        answered = answer.has_value();
    });
    {
        // This test thread is the GUI thread and processes no events now:
        // the capture thread waits for an answer that does not come.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(asked.wait_for(lock, std::chrono::seconds(10), [&] { return waiting; }));
    }
    const auto before = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, CaptureThread::kGuiAnswerTimeout / 2)
        << "stop waited for the GUI thread's answer";
    EXPECT_FALSE(answered.load());
    QCoreApplication::sendPostedEvents(); // the request, queued before the join, comes up now
    EXPECT_EQ(carriedOut.load(), 0) << "a request of a stopped thread was carried out";
}

TEST(CaptureThreadAnswer, ComesFromTheGuiThread)
{
    CaptureThread thread;
    std::atomic<int> answers{0};
    std::atomic<bool> wrongThread{false};
    thread.start(milliseconds(5), [&] {
        const std::optional<bool> onGui = thread.askGuiThread<bool>([] { return onGuiThread(); });
        if (onGui) {
            wrongThread = wrongThread || !*onGui;
            ++answers;
        }
    });
    EXPECT_TRUE(waitFor([&] { return answers.load() >= 3; }));
    thread.stop();
    EXPECT_FALSE(wrongThread.load());
}

// ---------------------------------------------------------------------------
// Grabbing through an X connection of the grabber's own

class XGrab : public ::testing::Test
{
protected:
    // Xvfb starts over when its last client leaves, and refuses a connection
    // opened meanwhile: one connection stays open while the suite runs.
    static void SetUpTestSuite()
    {
        if (XTestWindow::haveDisplay())
            keeper_ = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite()
    {
        if (keeper_)
            XCloseDisplay(keeper_);
        keeper_ = nullptr;
    }
    static inline Display *keeper_ = nullptr;

    void SetUp() override
    {
        if (!XTestWindow::haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(x_.open(kLeft, kTop, kWidth, kHeight, 0xFF0000, true)); // red
        window_ = x_.window();
        display_ = x_.display();
    }

    static double redShare(const QImage &image)
    {
        if (image.isNull())
            return 0;
        int red = 0;
        int all = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                const QRgb pixel = image.pixel(x, y);
                red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 ? 1 : 0;
                ++all;
            }
        }
        return all ? static_cast<double>(red) / all : 0;
    }

    static constexpr int kLeft = 100;
    static constexpr int kTop = 120;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 280;
    XTestWindow x_;
    Display *display_ = nullptr;
    Window window_ = 0;
};

TEST_F(XGrab, WindowAreaScreenAreaAndTheScreenEdge)
{
    X11ScreenGrab grab;
    ASSERT_TRUE(grab.usable()) << "a 24-bit Xvfb screen keeps 32-bit BGRX pixels";
    // The server shows the window once it has mapped it.
    ASSERT_TRUE(waitFor([&] { return redShare(grab.grab(window_, QRect(0, 0, kWidth, kHeight))) > 0.95; }));

    const QImage part = grab.grab(window_, QRect(10, 40, 100, 60));
    EXPECT_EQ(part.size(), QSize(100, 60));
    EXPECT_GT(redShare(part), 0.95);

    const QImage onScreen = grab.grab(0, QRect(kLeft, kTop, kWidth, kHeight));
    EXPECT_GT(redShare(onScreen), 0.95) << "window 0 is the whole screen";

    const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
    const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_EQ(grab.grab(0, QRect(screenWidth - 20, screenHeight - 30, 100, 100)).size(), QSize(20, 30))
        << "cut to the screen";
}

TEST_F(XGrab, WindowThatIsGoneGivesNothingAndTheProgramGoesOn)
{
    X11ScreenGrab grab;
    ASSERT_TRUE(grab.usable());
    const Window gone = window_;
    x_.destroyWindow();
    EXPECT_TRUE(grab.grab(gone, QRect(0, 0, 50, 50)).isNull());
    EXPECT_EQ(grab.grab(0, QRect(0, 0, 64, 48)).size(), QSize(64, 48)) << "the connection still works";
}

TEST_F(XGrab, ScreenGrabberSendsWhatTheScreenShowsAtThePage)
{
    // The page's place is the X window; what lies below its 40-pixel tool
    // bar is encoded, sent, and decoded again on a receiving channel.
    {
        X11ScreenGrab grab;
        ASSERT_TRUE(waitFor([&] { return redShare(grab.grab(window_, QRect(0, 0, kWidth, kHeight))) > 0.95; }));
    }
    FakeMediaSink sink;
    CFFmpgLink channel(&sink);
    channel.sendScreen = 1;
    screenCap grabber(channel, [this]() -> std::optional<GrabPage> {
        return GrabPage{static_cast<std::uint64_t>(window_), QSize(kWidth, kHeight), false};
    });
    grabber.setWholeDesktop(false);
    grabber.setRoute(ShareGrabber::Route::OwnXConnection);
    grabber.start(milliseconds(20), 5, 2);
    ASSERT_TRUE(waitFor([&] { return messagesOfType(sink, Wire::Screen) >= 3; }));
    grabber.stop();
    EXPECT_EQ(QSize(channel.encoderWidth(), channel.encoderHeight()), GrabSize::page(QSize(kWidth, kHeight)));

    FakeMediaSink shown;
    CFFmpgLink receiver(&shown);
    receiver.decode_init_videoCodec();
    receiver.decode_init(1);
    receiver.CreateScreenDisplayThread();
    // Fewer than the share queue holds: every one is decoded.
    const std::vector<SentMessage> sent = sink.messages();
    const int fed = std::min<int>(static_cast<int>(sent.size()), VideoReceiver::kShareQueueLimit);
    for (int n = 0; n < fed; ++n)
        receiver.HandleScreenFrame(sent[n].packet.data(), static_cast<int>(sent[n].packet.size()), sent[n].head.sequence,
                                   sent[n].head.key, sent[n].head.codec);
    ASSERT_TRUE(waitFor([&] { return shown.screenPictures.load() == fed; }));
    receiver.Close();
    EXPECT_GT(redShare(shown.screenPicture()), 0.9);
}

} // namespace
