#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Bounds the program's shutdown. Every step of it ends by itself within a
// known time (sockets linger one second, threads stop at their next period);
// should one hang all the same in a device or network call, the watchdog
// names the step on standard error and aborts the process, instead of
// leaving a program without windows running. Disarmed (and its thread joined) when
// it goes.
class ShutdownWatchdog
{
public:
    explicit ShutdownWatchdog(std::chrono::milliseconds limit);
    ~ShutdownWatchdog();
    ShutdownWatchdog(const ShutdownWatchdog &) = delete;
    ShutdownWatchdog &operator=(const ShutdownWatchdog &) = delete;

    // Names the step now running (a string literal).
    void step(const char *name);

private:
    void watch(std::chrono::milliseconds limit);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    const char *step_ = "start";
    std::thread thread_;
};
