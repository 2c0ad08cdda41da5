/*
 * Moves captured chunks through a queue to one worker thread, which runs them through the
 * microphone chain. post fills the queue and run empties it one chunk at a time, calling the chain
 * outside mutex_ so that post is not held up by it. Used chunk buffers go back to post through
 * spare_.
 */
#include "audiocapturethread.h"

#include "microphonechain.h"

#include <utility>

AudioCaptureThread::AudioCaptureThread(MicrophoneChain &chain, int queueLimitBytes)
    : chain_(chain), queueLimitBytes_(queueLimitBytes)
{
}

AudioCaptureThread::~AudioCaptureThread()
{
    stop();
}

void AudioCaptureThread::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    thread_ = std::thread(&AudioCaptureThread::run, this);
}

void AudioCaptureThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        // From here on post drops its data, and a second stop returns early instead of joining
        // again.
        running_ = false;
        stopRequested_ = true;
        for (auto &chunk : queue_)
            spare_.push_back(std::move(chunk));
        queue_.clear();
        queuedBytes_ = 0;
    }
    // mutex_ is free again here: run needs it to see the stop, so joining while holding it would
    // deadlock.
    wake_.notify_all();
    // The thread finishes the chunk in hand (a few frames at most) and ends.
    thread_.join();
    idle_.notify_all();
}

bool AudioCaptureThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void AudioCaptureThread::post(const char *data, int len)
{
    if (!data || len <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        // A chunk larger than the limit is still taken when the queue is empty. With a limit of
        // 7680 and 5760 waiting, 1920 more fit; the next 1920 drop all 7680.
        if (!queue_.empty() && queuedBytes_ + len > queueLimitBytes_) {
            droppedBytes_ += queuedBytes_;
            for (auto &chunk : queue_)
                spare_.push_back(std::move(chunk));
            queue_.clear();
            queuedBytes_ = 0;
            streamBroken_ = true;
        }
        std::vector<char> chunk;
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
        chunk.assign(data, data + len);
        queue_.push_back(std::move(chunk));
        queuedBytes_ += len;
    }
    wake_.notify_one();
}

bool AudioCaptureThread::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers the chunk that has left the queue but is still in the chain.
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

void AudioCaptureThread::run()
{
    std::vector<char> chunk;
    for (;;) {
        bool restart = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (chunk.capacity() > 0)
                spare_.push_back(std::move(chunk));
            chunk = std::vector<char>();
            busy_ = false;
            if (queue_.empty())
                idle_.notify_all();
            wake_.wait(lock, [this] { return stopRequested_ || !queue_.empty(); });
            if (stopRequested_)
                return;
            chunk = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= static_cast<int>(chunk.size());
            // Reading clears the flag, so an overflow restarts the stream once, before the first
            // chunk after the gap.
            restart = std::exchange(streamBroken_, false);
            busy_ = true;
        }
        if (restart)
            chain_.restartStream();
        chain_.write(chunk.data(), static_cast<int>(chunk.size()));
    }
}
