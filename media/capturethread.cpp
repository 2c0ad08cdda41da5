/*
 * Runs a step at a steady pace on a worker thread that sleeps on its run's condition variable, so
 * a stop ends the wait early and then joins.
 */
#include "capturethread.h"

CaptureThread::~CaptureThread()
{
    stop();
}

void CaptureThread::start(std::chrono::milliseconds interval, std::function<void()> step)
{
    stop();
    run_ = std::make_shared<Run>();
    const std::shared_ptr<Run> run = run_;
    thread_ = std::thread([run, interval, step = std::move(step)] {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(run->mutex);
                if (run->wake.wait_until(lock, next, [&] { return run->stopping; }))
                    return;
            }
            step();
            next += interval;
            const auto now = std::chrono::steady_clock::now();
            // At a 40 ms interval, a 100 ms step leaves next 60 ms behind; moving it to now avoids
            // a burst of catch-up steps.
            if (next < now)
                next = now;
        }
    });
}

void CaptureThread::stop()
{
    if (!run_)
        return;
    {
        // Without the lock, the flag could change between the worker's check and its sleep, and
        // the wake-up would be missed.
        std::lock_guard<std::mutex> lock(run_->mutex);
        run_->stopping = true;
        run_->stopped = true;
        run_->wake.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}
