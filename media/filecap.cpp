/*
 * Turns the current document page into a grab plan, which the grabber requests through a callback;
 * without a page or a usable size it gets none.
 */
#include "filecap.h"

fileCap::fileCap(CFFmpgLink &channel, GrabPageSource documentPage)
    : documentPage_(std::move(documentPage))
    , grabber_(channel, VideoSender::Stream::Document, [this] { return plan(); })
{
}

fileCap::~fileCap()
{
    stop();
}

void fileCap::start(std::chrono::milliseconds interval)
{
    grabber_.start(interval, 3, 2);
}

void fileCap::stop()
{
    grabber_.stop();
}

std::optional<ShareGrabber::Plan> fileCap::plan()
{
    const std::optional<GrabPage> page = documentPage_ ? documentPage_() : std::nullopt;
    if (!page)
        return std::nullopt;
    const QSize size = GrabSize::page(page->size);
    if (!GrabSize::usable(size))
        return std::nullopt;
    ShareGrabber::Plan plan;
    plan.windowId = page->windowId;
    // The area starts 40 pixels down: a size of 800 by 600 covers rows 40 to 639.
    plan.area = QRect(QPoint(0, 40), size);
    plan.sending = !page->sendingStopped;
    return plan;
}
