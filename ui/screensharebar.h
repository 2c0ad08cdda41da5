#pragma once

#include "AutoHideWidget.h"

#include <QPointer>

#include <functional>

// The meeting window's screen-sharing bar: shown while the server lets the
// own screen be sent (one bar at a time; a second permission only shows it
// again), closed and let go when the permission ends, so that the next one
// makes a new bar. Its commands ("关闭共享", the screen settings, the screen
// pen) are the window's.
//
// Threads: GUI thread only. The window owns it; the bar is a parentless
// window of its own, freed by release() at the latest.
class ScreenShareBar
{
public:
    // The commands are asked for each new bar (the screen settings only
    // where its dialog exists).
    explicit ScreenShareBar(std::function<AutoHideWidget::Commands()> commands);
    ~ScreenShareBar();
    ScreenShareBar(const ScreenShareBar &) = delete;
    ScreenShareBar &operator=(const ScreenShareBar &) = delete;

    void show();
    void close();
    void release();
    // The bar while it is shown, else nullptr.
    AutoHideWidget *bar() const { return bar_; }

private:
    const std::function<AutoHideWidget::Commands()> commands_;
    QPointer<AutoHideWidget> bar_;
};
