#pragma once

// The hand-over between a thread that produces sound and the audio thread
// (audiothread.h) that plays it: a bounded byte queue under a lock. The
// producer writes what the queue has room for and is told how much went;
// the audio thread's PlaybackPump moves it to the device as the device
// takes it. The device's figures are published here for other threads.
//
// Threads: write from the producing threads; take and the publishing from
// the audio thread; the figures from any thread.

#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioPlaybackStream;

class PlaybackFeed
{
public:
    explicit PlaybackFeed(int capacityBytes);

    // Queues what fits of data; the bytes taken, or -1 when the device
    // refused the last bytes handed to it.
    qint64 write(const char *data, qint64 len);
    // Up to maxBytes of the oldest queued bytes (audio thread).
    int take(char *out, int maxBytes);
    int queuedBytes() const;
    int capacity() const { return capacity_; }

    // The device's buffer and what it holds, as last seen by the audio thread.
    std::atomic<int> deviceBufferSize{0};
    std::atomic<int> deviceBufferedBytes{0};
    std::atomic<bool> deviceRefused{false};

private:
    const int capacity_;
    mutable std::mutex mutex_;
    std::vector<char> ring_;
    int head_ = 0;
    int size_ = 0;
};

// Lives on the audio thread from its making to its deletion: owns the
// playback stream and moves the feed's bytes into it every few
// milliseconds, never more than the device has room for.
class PlaybackPump : public QObject
{
public:
    static constexpr int kIntervalMs = 10;

    PlaybackPump(std::unique_ptr<AudioPlaybackStream> stream, std::shared_ptr<PlaybackFeed> feed);
    ~PlaybackPump() override;
    // Starts playback; false when the device did not start.
    bool start();

private:
    void pump();
    void publish();

    std::unique_ptr<AudioPlaybackStream> stream_;
    std::shared_ptr<PlaybackFeed> feed_;
    QIODevice *device_ = nullptr;
    QTimer timer_;
    // Taken from the feed but not yet by the device.
    std::vector<char> pending_;
    int pendingOffset_ = 0;
};
