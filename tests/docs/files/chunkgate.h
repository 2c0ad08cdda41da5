#pragma once

// Holds an upload thread after each chunk (its chunk pause) until the test
// opens the gate, or until released() holds (looked at every few
// milliseconds): the test decides where the upload stands.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class ChunkGate
{
public:
    void pass(const std::function<bool()> &released = [] { return false; })
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++passed_;
        wake_.notify_all();
        while (!open_ && !released())
            wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
    int passed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return passed_;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int passed_ = 0;
    bool open_ = false;
};
