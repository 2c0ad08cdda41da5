#include "screencap.h"

#include "ffmpeglink.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace GrabSize {

QSize desktop(const QSize &screen)
{
    return QSize(screen.width() & ~3, screen.height() & ~3);
}

QSize page(const QSize &page)
{
    return QSize(page.width() & ~3, (page.height() & ~3) - 40);
}

bool usable(const QSize &size)
{
    return size.width() >= kMinimumSide && size.height() >= kMinimumSide;
}

} // namespace GrabSize

screenCap::screenCap(CFFmpgLink &channel, GrabPageSource videoPage, QObject *parent)
    : QObject(parent)
    , channel_(channel)
    , videoPage_(std::move(videoPage))
{
}

void screenCap::setEncoding(int framesPerSecond, int quality)
{
    std::lock_guard<std::mutex> lock(mutex_);
    framesPerSecond_ = framesPerSecond;
    quality_ = quality;
}

void screenCap::setWholeDesktop(bool whole)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wholeDesktop_ = whole;
}

bool screenCap::wholeDesktop() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wholeDesktop_;
}

void screenCap::screenCapData()
{
    if (!channel_.sendScreen)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const std::optional<GrabPage> page = videoPage_ ? videoPage_() : std::nullopt;
    QPixmap grab;
    QSize size;
    if (wholeDesktop_) {
        size = GrabSize::desktop(screen->geometry().size());
        if (!GrabSize::usable(size))
            return;
        grab = screen->grabWindow(0, 0, 0, size.width(), size.height());
    } else {
        if (!page)
            return;
        size = GrabSize::page(page->size);
        if (!GrabSize::usable(size))
            return;
        // The page's 40-pixel tool bar is left out.
        grab = screen->grabWindow(static_cast<WId>(page->windowId), 0, 40, size.width(), size.height());
    }
    QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32); // BGRA in memory
    // The encoder takes exactly width * 4 bytes per row of a multiple-of-4 size.
    const QSize grabbed = GrabSize::desktop(image.size());
    if (!GrabSize::usable(grabbed))
        return;
    if (grabbed != image.size())
        image = image.copy(0, 0, grabbed.width(), grabbed.height());
    if (image.width() != lastWidth || image.height() != lastHeight) {
        lastWidth = image.width();
        lastHeight = image.height();
        channel_.encode_init(lastWidth, lastHeight, framesPerSecond_, quality_);
    }
    if (page && !page->sendingStopped)
        channel_.encode_screen(image.constBits());
}
