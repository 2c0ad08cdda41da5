/*
 * Queues sound for an output device and feeds it at a timer's pace. Producers write into
 * PlaybackFeed's ring buffer; PlaybackPump takes as much as the device has room for and writes it
 * on, keeping any part not yet accepted. The pump also reports how much the device side still
 * holds, and write() counts that against the limit, so the limit covers the waiting sound on both
 * sides, not the ring alone. The feed's mutex guards the ring and its counts.
 */
#include "playbackfeed.h"

#include "audiodevices.h"

#include <algorithm>
#include <cstring>
#include <utility>

// A limit of at least one byte keeps the ring's size, the divisor of the wrap-around, above zero.
PlaybackFeed::PlaybackFeed(int limitBytes)
    : limit_(std::max(1, limitBytes)), ring_(static_cast<std::size_t>(limit_))
{
}

qint64 PlaybackFeed::write(const char *data, qint64 len)
{
    if (!data || len <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // With a limit of 1000, 300 bytes queued and 200 held by the device, 500 fit: a write of 800
    // queues its first 500 bytes and returns 500, unless deviceRefused is set.
    const int room = std::max(0, limit_ - size_ - deviceHeld_);
    const int count = static_cast<int>(std::min<qint64>(len, room));
    const int capacity = static_cast<int>(ring_.size());
    int tail = (head_ + size_) % capacity;
    int copied = 0;
    while (copied < count) {
        // A chunk stops at the ring's end, so a block that wraps around is copied in two parts.
        const int chunk = std::min(count - copied, capacity - tail);
        std::memcpy(ring_.data() + tail, data + copied, static_cast<std::size_t>(chunk));
        copied += chunk;
        tail = (tail + chunk) % capacity;
    }
    size_ += count;
    // Queued all the same: a device that takes again plays it.
    return deviceRefused ? -1 : count;
}

int PlaybackFeed::take(char *out, int maxBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int count = std::min(maxBytes, size_);
    const int capacity = static_cast<int>(ring_.size());
    int copied = 0;
    while (copied < count) {
        const int chunk = std::min(count - copied, capacity - head_);
        std::memcpy(out + copied, ring_.data() + head_, static_cast<std::size_t>(chunk));
        copied += chunk;
        head_ = (head_ + chunk) % capacity;
    }
    size_ -= count;
    // Taken bytes count as held at once, so write() does not see free room before the pump
    // publishes the measured figure.
    deviceHeld_ += count;
    return count;
}

int PlaybackFeed::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

void PlaybackFeed::deviceOpened(int bufferBytes)
{
    deviceBufferSize = bufferBytes;
    std::lock_guard<std::mutex> lock(mutex_);
    // The ring only grows, and limit_ stays equal to its size.
    if (bufferBytes <= limit_)
        return;
    // The queued bytes keep their order at the front of the larger ring.
    std::vector<char> grown(static_cast<std::size_t>(bufferBytes));
    const int capacity = static_cast<int>(ring_.size());
    for (int i = 0; i < size_; ++i)
        grown[static_cast<std::size_t>(i)] = ring_[static_cast<std::size_t>((head_ + i) % capacity)];
    ring_ = std::move(grown);
    head_ = 0;
    limit_ = bufferBytes;
}

void PlaybackFeed::deviceHolds(int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deviceHeld_ = std::max(0, bytes);
}

// ---------------------------------------------------------------------------

PlaybackPump::PlaybackPump(std::unique_ptr<AudioPlaybackStream> stream, std::shared_ptr<PlaybackFeed> feed)
    : stream_(std::move(stream)), feed_(std::move(feed))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
}

PlaybackPump::~PlaybackPump()
{
    timer_.stop();
    device_ = nullptr;
    if (stream_)
        stream_->stop();
    stream_.reset();
}

bool PlaybackPump::start()
{
    device_ = stream_ ? stream_->start() : nullptr;
    if (!device_)
        return false;
    feed_->deviceOpened(stream_->bufferSize());
    publish();
    timer_.start();
    return true;
}

int PlaybackPump::heldBytes() const
{
    if (!device_)
        return 0;
    // The used part of the device's buffer plus the unwritten rest of pending_: with a buffer of
    // 4000, 1000 free, 600 pending and an offset of 200, that is 3000 + 400 = 3400.
    return std::max(0, stream_->bufferSize() - stream_->bytesFree()) + static_cast<int>(pending_.size())
        - pendingOffset_;
}

void PlaybackPump::publish()
{
    feed_->deviceHolds(heldBytes());
}

void PlaybackPump::pump()
{
    for (;;) {
        // New bytes are taken only once the previous ones are all written, which keeps them in
        // order. A full device makes the request zero, and the loop ends.
        if (pendingOffset_ >= static_cast<int>(pending_.size())) {
            pending_.resize(static_cast<std::size_t>(std::max(0, stream_->bytesFree())));
            pendingOffset_ = 0;
            const int taken = pending_.empty() ? 0 : feed_->take(pending_.data(), static_cast<int>(pending_.size()));
            pending_.resize(static_cast<std::size_t>(taken));
            if (taken == 0)
                break;
        }
        const int left = static_cast<int>(pending_.size()) - pendingOffset_;
        const qint64 written = device_->write(pending_.data() + pendingOffset_, left);
        if (written < 0) {
            // A broken device: what it refused is lost, and the producers
            // are told so on their next write.
            pending_.clear();
            pendingOffset_ = 0;
            feed_->deviceRefused = true;
            break;
        }
        feed_->deviceRefused = false;
        pendingOffset_ += static_cast<int>(written);
        if (written < left)
            break; // the device is full for now
    }
    publish();
}
