#pragma once

// A worker thread that runs one capture step at a fixed rate until its owner
// stops it, and may ask the GUI thread for what only the GUI thread can give
// (a widget's place, a grab through Qt) without ever blocking that thread.
//
// Threads: construct, start and stop on the GUI thread (the thread the
// object is made on, which answers askGuiThread). The step runs on the
// capture thread. stop() wakes the thread wherever it waits (its pace, an
// answer of the GUI thread) and joins it; a request the GUI thread has not
// answered yet is then dropped unanswered.

#include "threadhandoff.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CaptureThread
{
public:
    // Longest wait for an answer of the GUI thread; a busy GUI thread costs
    // a picture, never a stuck capture thread.
    static constexpr std::chrono::milliseconds kGuiAnswerTimeout{2000};

    CaptureThread() = default;
    ~CaptureThread();
    CaptureThread(const CaptureThread &) = delete;
    CaptureThread &operator=(const CaptureThread &) = delete;

    // Runs step every interval (a late step is not made up for) until
    // stop(); a running thread is stopped first.
    void start(std::chrono::milliseconds interval, std::function<void()> step);
    void stop();
    bool running() const { return thread_.joinable(); }

    // On the capture thread: runs fn on the GUI thread and waits for its
    // answer; nullopt when the thread is stopped meanwhile or the GUI thread
    // does not answer in time.
    template <typename T>
    std::optional<T> askGuiThread(std::function<T()> fn);

private:
    // One run's stop signal, shared with requests still queued to the GUI
    // thread: a request of a stopped run is never carried out.
    struct Run {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        std::atomic<bool> stopped{false}; // read by queued requests on the GUI thread
    };

    QObject guiContext_; // lives on the GUI thread: requests run there
    std::shared_ptr<Run> run_;
    std::thread thread_;
};

template <typename T>
std::optional<T> CaptureThread::askGuiThread(std::function<T()> fn)
{
    const std::shared_ptr<Run> run = run_;
    auto answer = std::make_shared<std::optional<T>>();
    ThreadHandoff::queue([&] {
        QMetaObject::invokeMethod(
            &guiContext_,
            [run, answer, fn = std::move(fn)] {
                ThreadHandoff::acquire();
                if (run->stopped)
                    return;
                T value = fn();
                std::lock_guard<std::mutex> lock(run->mutex);
                *answer = std::move(value);
                run->wake.notify_all();
            },
            Qt::QueuedConnection);
    });
    std::unique_lock<std::mutex> lock(run->mutex);
    run->wake.wait_for(lock, kGuiAnswerTimeout, [&] { return answer->has_value() || run->stopping; });
    if (run->stopping)
        return std::nullopt;
    return std::move(*answer);
}
