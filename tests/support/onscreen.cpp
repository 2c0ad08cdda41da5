/*
 * Compares a grab of the screen with a picture put together from the windows' own paint, until the
 * two agree or the time is up. Both pictures are made anew for each try, so a window that repaints
 * meanwhile is compared in its current state.
 */
#include "onscreen.h"

#include "waitfor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {

// The area as the windows paint it; pixels no window covers stay fully
// transparent.
QImage painted(const QRect &area, const std::vector<QWidget *> &windows)
{
    QImage image(area.size(), QImage::Format_ARGB32);
    // The alpha value marks what a window covers; differingPixels() skips pixels where it is still
    // 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        const QPoint topLeft = window->mapToGlobal(QPoint(0, 0));
        // With the area at (100, 50), a window at (130, 60) is drawn at (30, 10). Later windows
        // paint over earlier ones, so the list has to run from lowest to highest.
        painter.drawPixmap(topLeft - area.topLeft(), window->grab());
    }
    return image;
}

QImage onScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Covered pixels where the screen differs from the windows' paint; -1 when
// the screen could not be grabbed.
int differingPixels(const QImage &screen, const QImage &expected)
{
    // Equal sizes keep the loops inside both images. The -1 is not 0, so the caller goes on
    // waiting.
    if (screen.size() != expected.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *have = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            // The mask compares the three colour bytes and leaves the screen's alpha out.
            if (qAlpha(want[x]) != 0 && (want[x] & 0xFFFFFF) != (have[x] & 0xFFFFFF))
                ++differing;
        }
    }
    return differing;
}

} // namespace

::testing::AssertionResult showsOnScreen(const QRect &area, const std::vector<QWidget *> &windows,
                                         std::chrono::milliseconds timeout)
{
    int differing = -1;
    const bool shown = waitFor(
        [&] {
            differing = differingPixels(onScreen(area), painted(area, windows));
            return differing == 0;
        },
        timeout);
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen still shows an older picture: " << differing
                                         << " of the area's pixels differ from what the windows paint";
}
