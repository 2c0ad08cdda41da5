#pragma once

// Keeps the office's window in the document page at the page's size. The
// office may be busy for seconds (starting, loading, asking a question) and
// holds its window meanwhile: a new size is set on a thread of its own, the
// latest one wins, and the GUI thread never waits for the office.

#include <com/sun/star/awt/XWindow.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

class LoWindowSizer
{
public:
    // Made once per client and never freed: its thread waits for sizes for
    // the whole run.
    LoWindowSizer();
    LoWindowSizer(const LoWindowSizer &) = delete;
    LoWindowSizer &operator=(const LoWindowSizer &) = delete;

    // The window to keep sized (null: none). It gets the latest size before
    // this returns (the caller talks to the office already).
    void setWindow(const css::uno::Reference<css::awt::XWindow> &window);
    // The page's new size; the window follows soon after.
    void resize(int width, int height);

private:
    static void apply(const css::uno::Reference<css::awt::XWindow> &window, int width, int height);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    css::uno::Reference<css::awt::XWindow> window_;
    int width_ = 0;
    int height_ = 0;
    bool pending_ = false;
    std::thread thread_;
};
