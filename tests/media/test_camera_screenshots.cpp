// Pictures for a person to look at, on an X server of the test's own:
// "camerawindow.png", the meeting window with the scripted camera in its
// local video label and the video settings dialog open, and
// "networkcamera.png", the test network camera's preview in the same label.
#include "camerawindowtest.h"
#include "rtspcamprocess.h"
#include "privatexserver.h"
#include "waitfor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

// Made before the application object, which then draws on it.
const PrivateXServer xserver({"1366x768x24"});

TEST_F(CameraWindowTest, ScreenshotOfTheCameraInTheLocalVideoLabel)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    MainWindow *window = open();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->FinishSplash();
    window->FinishMainWindows();
    window->OpenVideoSetting();
    // Drawn: the label shows the test pattern's colours, not one background.
    ASSERT_TRUE(waitFor(
        [window] {
            const QImage label = QGuiApplication::primaryScreen()->grabWindow(window->localVideoLabel()->winId()).toImage();
            return !label.isNull() && label.pixel(label.width() / 8, label.height() / 4) != label.pixel(label.width() * 7 / 8, label.height() / 4);
        },
        10s));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral("camerawindow.png")));

    // The network camera's preview in the same label: the test camera's
    // colour bars, whose first bar is light grey.
    RtspCamProcess server;
    ASSERT_TRUE(server.start());
    zembrica->cameras().networkCamera().open(server.url());
    ASSERT_TRUE(waitFor(
        [window] {
            const QImage label = QGuiApplication::primaryScreen()->grabWindow(window->localVideoLabel()->winId()).toImage();
            const QColor first = label.isNull() ? QColor() : label.pixelColor(4, label.height() / 3);
            return first.red() > 150 && first.green() > 150 && first.blue() > 150;
        },
        10s));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("networkcamera.png")));
    window_.reset();
    SDL_Quit();
}

} // namespace
