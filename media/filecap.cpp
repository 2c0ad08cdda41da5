#include "filecap.h"

#include "ffmpeglink.h"
#include "screencap.h"
#include "zembrica.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

void fileCap::fileCapData()
{
    CFFmpgLink *channel = zembrica->fileLink;
    if (!channel || !channel->sendDocument)
        return;
    SessionWindow *window = zembrica->mainWindowState();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    // The three tab pages share one place and size: the video page's size,
    // grabbed through the screen page's native window.
    const QSize size = GrabSize::page(window->videoPageSize());
    if (!GrabSize::usable(size))
        return;
    QImage image = screen->grabWindow(static_cast<WId>(window->screenPageWindowId()), 0, 40, size.width(), size.height())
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
        channel->encode_init(lastWidth, lastHeight, 3, 2);
    }
    if (!window->stopSendingDocument)
        channel->encode_file(image.constBits());
}
