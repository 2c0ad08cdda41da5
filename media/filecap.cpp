#include "filecap.h"

#include "ffmpeglink.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

fileCap::fileCap(CFFmpgLink &channel, GrabPageSource documentPage)
    : channel_(channel)
    , documentPage_(std::move(documentPage))
{
}

void fileCap::fileCapData()
{
    if (!channel_.sendDocument)
        return;
    const std::optional<GrabPage> page = documentPage_ ? documentPage_() : std::nullopt;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!page || !screen)
        return;
    const QSize size = GrabSize::page(page->size);
    if (!GrabSize::usable(size))
        return;
    QImage image = screen->grabWindow(static_cast<WId>(page->windowId), 0, 40, size.width(), size.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
    const QSize grabbed = GrabSize::desktop(image.size());
    if (!GrabSize::usable(grabbed))
        return;
    if (grabbed != image.size())
        image = image.copy(0, 0, grabbed.width(), grabbed.height());
    if (image.width() != lastWidth || image.height() != lastHeight) {
        lastWidth = image.width();
        lastHeight = image.height();
        channel_.encode_init(lastWidth, lastHeight, 3, 2);
    }
    if (!page->sendingStopped)
        channel_.encode_file(image.constBits());
}
