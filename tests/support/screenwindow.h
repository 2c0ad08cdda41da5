#pragma once

// The meeting window filling the desktop of the test's own X server
// (PrivateXServer), for pictures of it and of the windows over it, and the
// screen grabs that take them. Skipped where the X server did not start
// (Qt then runs offscreen).

#include "mainwindow.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

class ScreenWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        window_ = makePublishedWindow();
        window_->FinishSplash();
        window_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        ASSERT_TRUE(waitFor([this] { return window_->isVisible(); }, std::chrono::seconds(5)));
    }

    void TearDown() override
    {
        if (window_)
            window_->shutdown();
        window_.reset();
    }

    // The whole screen, or an area of it.
    static QPixmap grabScreen(const QRect &area = QRect())
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (area.isNull())
            return screen->grabWindow(0);
        return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }

    // Waits until the area shows more than one colour (it was painted).
    static bool painted(const QRect &area)
    {
        return waitFor(
            [&] {
                const QImage image = grabScreen(area).toImage();
                return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != image.pixel(0, 0);
            },
            std::chrono::seconds(5));
    }

    TestFolders folders_;
    std::unique_ptr<MainWindow> window_;
};
