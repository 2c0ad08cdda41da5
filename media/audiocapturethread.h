#pragma once

// The microphone's processing thread. The capture callback (on the devices'
// audio thread, audiothread.h) only queues what the device delivered; this thread runs the
// microphone chain on it, so echo cancelling, noise suppression and Opus
// encoding never hold up the GUI.
//
// Threads: post comes from the capture callback's thread; start, stop and
// the destructor from the owner's thread; the chain runs only on this
// thread. stop joins the thread before it returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class MicrophoneChain;

class AudioCaptureThread
{
public:
    // queueLimitBytes: what may wait while the thread is held up. A chunk
    // that would go past it drops everything waiting instead (stale audio
    // is worth less than the newest), and the chain restarts its stream.
    AudioCaptureThread(MicrophoneChain &chain, int queueLimitBytes);
    ~AudioCaptureThread();
    AudioCaptureThread(const AudioCaptureThread &) = delete;
    AudioCaptureThread &operator=(const AudioCaptureThread &) = delete;

    void start();
    // Wakes the thread and joins it; what is still queued is dropped.
    void stop();
    bool isRunning() const;

    // A copy of the device's bytes; dropped while the thread is not running.
    // Never waits for the chain.
    void post(const char *data, int len);

    // True once everything posted so far has been through the chain.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    std::int64_t droppedBytes() const { return droppedBytes_.load(); }

private:
    void run();

    MicrophoneChain &chain_;
    const int queueLimitBytes_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::vector<char>> queue_;
    // Emptied chunk buffers, used again so that steady capture allocates nothing.
    std::vector<std::vector<char>> spare_;
    int queuedBytes_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool busy_ = false;
    bool streamBroken_ = false;
    std::atomic<std::int64_t> droppedBytes_{0};

    std::thread thread_;
};
