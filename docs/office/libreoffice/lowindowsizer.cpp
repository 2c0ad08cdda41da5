/*
 * Brings page sizes from the GUI thread to the office's window. resize only notes the size and
 * wakes the loop in run, which applies it on its own thread, while setWindow applies the latest
 * size on the caller's thread. The mutex guards the window, the size and the pending flag, and no
 * office call is made under it.
 */
#include "lowindowsizer.h"

#include <com/sun/star/awt/PosSize.hpp>

using namespace css;

LoWindowSizer::LoWindowSizer() : thread_(&LoWindowSizer::run, this)
{
    thread_.detach(); // waits for sizes for the whole run
}

void LoWindowSizer::apply(const uno::Reference<awt::XWindow> &window, int width, int height)
{
    if (!window.is() || width <= 0 || height <= 0)
        return;
    try {
        window->setPosSize(0, 0, width, height, awt::PosSize::POSSIZE);
    } catch (const uno::Exception &) {
        // The window or the office has gone: the next frame gets the size.
    }
}

void LoWindowSizer::setWindow(const uno::Reference<awt::XWindow> &window)
{
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        pending_ = false;
        width = width_;
        height = height_;
    }
    apply(window, width, height);
}

void LoWindowSizer::resize(int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width_ = width;
        height_ = height;
        pending_ = true;
    }
    wake_.notify_one();
}

void LoWindowSizer::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_; });
        pending_ = false;
        const uno::Reference<awt::XWindow> window = window_;
        const int width = width_;
        const int height = height_;
        // Unlocked for the office call: a resize meanwhile only overwrites the size and sets
        // pending_ again, so the next round applies it.
        lock.unlock();
        apply(window, width, height);
        lock.lock();
    }
}
