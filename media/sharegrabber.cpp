#include "sharegrabber.h"

#include "ffmpeglink.h"
#include "x11screengrab.h"

#include <QGuiApplication>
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

ShareGrabber::ShareGrabber(CFFmpgLink &channel, VideoSender::Stream stream, Planner planner)
    : channel_(channel)
    , stream_(stream)
    , planner_(std::move(planner))
{
}

ShareGrabber::~ShareGrabber()
{
    stop();
}

void ShareGrabber::start(std::chrono::milliseconds interval, int framesPerSecond, int quality)
{
    stop();
    framesPerSecond_ = framesPerSecond;
    quality_ = quality;
    // The first grab opens the encoder with this rate and quality.
    encoderSize_ = QSize();
    grabOnGuiThread_ = route_ == Route::GuiThread
                       || (route_ == Route::Auto && QGuiApplication::platformName() != QLatin1String("xcb"));
    thread_.start(interval, [this] { grabOnce(); });
}

void ShareGrabber::stop()
{
    thread_.stop();
    // The X connection belonged to the capture thread, which has ended.
    x11_.reset();
}

bool ShareGrabber::gateOpen() const
{
    return stream_ == VideoSender::Stream::Screen ? channel_.sendScreen != 0 : channel_.sendDocument != 0;
}

QImage ShareGrabber::grabHere(const Plan &plan)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(static_cast<WId>(plan.windowId), plan.area.x(), plan.area.y(), plan.area.width(),
                              plan.area.height())
        .toImage();
}

void ShareGrabber::grabOnce()
{
    // With the gate off nothing is grabbed, and the GUI thread is not asked.
    if (!gateOpen())
        return;
    if (!grabOnGuiThread_ && !x11_) {
        x11_ = std::make_unique<X11ScreenGrab>();
        if (!x11_->usable())
            grabOnGuiThread_ = true; // no X server to ask, or pixels of another layout
    }
    const bool onGuiThread = grabOnGuiThread_;
    const std::optional<GuiAnswer> answer = thread_.askGuiThread<GuiAnswer>([this, onGuiThread] {
        GuiAnswer gui;
        gui.plan = planner_();
        if (gui.plan && onGuiThread)
            gui.picture = grabHere(*gui.plan);
        return gui;
    });
    if (!answer || !answer->plan)
        return;
    const Plan &plan = *answer->plan;
    QImage image = onGuiThread ? answer->picture : x11_->grab(plan.windowId, plan.area);
    image = image.convertToFormat(QImage::Format_RGB32); // BGRA in memory
    // The encoder takes exactly width * 4 bytes per row of a multiple-of-4 size.
    const QSize grabbed = GrabSize::desktop(image.size());
    if (!GrabSize::usable(grabbed))
        return;
    if (grabbed != image.size())
        image = image.copy(0, 0, grabbed.width(), grabbed.height());
    if (image.size() != encoderSize_) {
        encoderSize_ = image.size();
        channel_.encode_init(image.width(), image.height(), framesPerSecond_, quality_);
    }
    if (!plan.sending)
        return;
    if (stream_ == VideoSender::Stream::Screen)
        channel_.encode_screen(image.constBits());
    else
        channel_.encode_file(image.constBits());
}
