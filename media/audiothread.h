#pragma once

// The thread that owns the process's sound-system objects. Every playback
// and capture stream (audiodevices.h) is made, driven, stopped and destroyed
// here: Qt's audio back ends deliver their timers and state changes to the
// thread an object lives on, and the PulseAudio back end is not safe with a
// stream written from one thread and closed from another. The threads that
// produce sound (mixing, microphone monitor, message sound, movie) only
// fill locked buffers (PlaybackFeed) that this thread moves to the devices;
// captured sound leaves it as a copy posted to the microphone's own thread.
//
// Threads: call may come from any thread and waits until the function has
// run here (it runs at once when called here). stop comes from the owner's
// thread; a later call starts the thread again.

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class AudioThread
{
public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread &) = delete;
    AudioThread &operator=(const AudioThread &) = delete;

    // Runs fn on the audio thread and returns once it has; QObjects made in
    // fn without a parent live on the audio thread.
    void call(const std::function<void()> &fn);
    // Ends the thread's event loop and joins it. Whatever was made on it
    // must be gone by then.
    void stop();
    bool isRunning() const;
    bool isCurrentThread() const;

private:
    struct Task;
    class Loop;
    void runQueued();

    std::unique_ptr<Loop> thread_;
    std::unique_ptr<QObject> context_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::deque<Task *> queue_;
    bool running_ = false;
};
