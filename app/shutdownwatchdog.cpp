#include "shutdownwatchdog.h"

#include <cstdio>
#include <cstdlib>

ShutdownWatchdog::ShutdownWatchdog(std::chrono::milliseconds limit)
    : thread_(&ShutdownWatchdog::watch, this, limit)
{
}

ShutdownWatchdog::~ShutdownWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ShutdownWatchdog::step(const char *name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = name;
}

void ShutdownWatchdog::watch(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, limit, [this] { return done_; }))
        return;
    // Nothing of the program may be trusted to end by now: the step is
    // named and the process ends here, without its exit teardown.
    std::fprintf(stderr, "shutdown: \"%s\" did not end within %lld ms; aborting\n", step_,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
}
