#pragma once

// The hand-over between a thread that produces sound and the audio thread
// (audiothread.h) that plays it: a bounded byte queue under a lock. The
// producer writes what fits and is told how much went; the audio thread's
// PlaybackPump moves it to the device as the device takes it. The bound
// counts the device's buffer too: what waits here and what the device
// holds together never exceed the output's buffer length, so sound plays
// at most that late (the echo canceller relies on it) and a producer
// running ahead loses frames instead of adding delay.
//
// Threads: write from the producing threads; take, deviceOpened and
// deviceHolds from the audio thread; the figures from any thread.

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
    // limitBytes: the most written but not yet played, queued here and in
    // the device together.
    explicit PlaybackFeed(int limitBytes);

    // Queues what fits of data; the bytes taken, or -1 when the device
    // refused the last bytes handed to it.
    qint64 write(const char *data, qint64 len);
    // Up to maxBytes of the oldest queued bytes (audio thread); they count
    // as held by the device from now on.
    int take(char *out, int maxBytes);
    int queuedBytes() const;

    // The device opened with a buffer of bufferBytes. One that keeps more
    // than the limit (a sound server may round up) only starts playing
    // once that much is written, so the limit grows to it.
    void deviceOpened(int bufferBytes);
    // What the device and the pump hold now (audio thread, after each pump).
    void deviceHolds(int bytes);

    // The device's buffer as opened.
    std::atomic<int> deviceBufferSize{0};
    std::atomic<bool> deviceRefused{false};

private:
    mutable std::mutex mutex_;
    int limit_;
    std::vector<char> ring_;
    int head_ = 0;
    int size_ = 0;
    // Taken and not yet seen played: a figure that is high until the next
    // pump, never low, so the bound holds between two pumps as well.
    int deviceHeld_ = 0;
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
    // What the device reports it holds plus what waits for it here.
    int heldBytes() const;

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
