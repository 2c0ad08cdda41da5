#include "screencap.h"

#include <QGuiApplication>
#include <QScreen>

screenCap::screenCap(CFFmpgLink &channel, GrabPageSource videoPage, QObject *parent)
    : QObject(parent)
    , videoPage_(std::move(videoPage))
    , grabber_(channel, VideoSender::Stream::Screen, [this] { return plan(); })
{
}

screenCap::~screenCap()
{
    stop();
}

void screenCap::start(std::chrono::milliseconds interval, int framesPerSecond, int quality)
{
    grabber_.start(interval, framesPerSecond, quality);
}

void screenCap::stop()
{
    grabber_.stop();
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

std::optional<ShareGrabber::Plan> screenCap::plan()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const std::optional<GrabPage> page = videoPage_ ? videoPage_() : std::nullopt;
    ShareGrabber::Plan plan;
    // Sent only while there is a meeting window and its stop-sending flag is clear.
    plan.sending = page && !page->sendingStopped;
    if (wholeDesktop_) {
        const QSize size = GrabSize::desktop(screen->geometry().size());
        if (!GrabSize::usable(size))
            return std::nullopt;
        plan.area = QRect(QPoint(0, 0), size);
        return plan;
    }
    if (!page)
        return std::nullopt;
    const QSize size = GrabSize::page(page->size);
    if (!GrabSize::usable(size))
        return std::nullopt;
    // The page's 40-pixel tool bar is left out.
    plan.windowId = page->windowId;
    plan.area = QRect(QPoint(0, 40), size);
    return plan;
}
