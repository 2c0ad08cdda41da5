/*
 * Provides both sides a movie player talks to: the sink that takes its messages and the device
 * that drives its sound. The sink has two mutexes, one for the records and one for the gate, so a
 * test can read messages while a video packet is held. The device writes its state into a Shared
 * block it owns jointly with the test. open() stores the granted spec there, and pull() or the
 * thread from start() reads it to run the callback, so open() has to succeed before either.
 */
#pragma once

// Stand-ins for the movie tests: a sink that keeps what the player sends,
// and an audio device that grants what the test chooses and whose callback
// the test runs itself (or a thread runs in real time).

#include "audiodecoder.h"
#include "SendMovieData.h"
#include "wire.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class RecordingMovieSink : public MovieSink
{
public:
    int sendMessage(const char *data, int size) override
    {
        // Byte 8 carries the message type. The hold comes before mutex_ is taken, so messages()
        // doesn't block during it and doesn't yet contain the held packet.
        if (size > 8 && static_cast<std::uint8_t>(data[8]) == Wire::MovieVideo)
            holdIfAsked();
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(data, data + size);
        return size;
    }
    Wire::NameField senderName() const override
    {
        Wire::NameField name{};
        std::memcpy(name.data(), "chair", 5);
        return name;
    }
    void askRoom() override { ++asks; }
    void refuseMovie(MovieRefusal reason) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusals_.push_back(reason);
    }

    std::vector<std::vector<char>> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::vector<std::vector<char>> messages(int type) const
    {
        std::vector<std::vector<char>> typed;
        // Goes through the locking overload and filters its copy. Taking mutex_ here as well would
        // deadlock, as std::mutex is not recursive.
        for (auto &message : messages()) {
            if (message.size() > 8 && static_cast<std::uint8_t>(message[8]) == type)
                typed.push_back(message);
        }
        return typed;
    }
    std::vector<MovieRefusal> refusals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusals_;
    }
    std::atomic<int> asks{0};

    // The player sends each video packet just before decoding it: holding
    // the next one holds its video thread there until release().
    void holdNextVideoPacket()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        holdAsked_ = true;
    }
    bool waitUntilHeld(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(gateMutex_);
        return gate_.wait_for(lock, timeout, [this] { return held_; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        // Also withdraws a hold that no packet has run into yet, so a later video packet passes
        // freely.
        holdAsked_ = false;
        held_ = false;
        gate_.notify_all();
    }

private:
    void holdIfAsked()
    {
        std::unique_lock<std::mutex> lock(gateMutex_);
        if (!holdAsked_)
            return;
        // Cleared on entry, so one request stops one packet and the next goes straight through.
        holdAsked_ = false;
        held_ = true;
        gate_.notify_all();
        gate_.wait(lock, [this] { return !held_; });
    }

    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool holdAsked_ = false;
    bool held_ = false;
    mutable std::mutex mutex_;
    std::vector<std::vector<char>> messages_;
    std::vector<MovieRefusal> refusals_;
};

// Grants every open unless refuse() says no; grants `grantedFormat` when set.
// With realTime, a thread runs the callback at the device's pace once started.
class FakeMovieAudioDevice : public MovieAudioDevice
{
public:
    struct Attempt {
        int channels;
        int frequency;
        int format;
    };
    // Lives apart from the device, so a test can still read the attempts and isOpen after the
    // device is destroyed.
    struct Shared {
        std::mutex mutex;
        std::vector<Attempt> attempts;
        SDL_AudioSpec opened{};
        bool isOpen = false;
    };

    explicit FakeMovieAudioDevice(std::shared_ptr<Shared> shared, bool realTime = false)
        : shared_(std::move(shared))
        , realTime_(realTime)
    {
    }
    ~FakeMovieAudioDevice() override { close(); }

    std::function<bool(const SDL_AudioSpec &)> refuse;
    int grantedFormat = 0;
    int grantedChannels = 0;

    bool open(const SDL_AudioSpec &wanted, SDL_AudioSpec *granted) override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Noted before refuse is asked, so refused attempts are listed too. refuse runs with the
        // shared mutex locked and must not lock it itself.
        shared_->attempts.push_back({wanted.channels, wanted.freq, wanted.format});
        if (refuse && refuse(wanted))
            return false;
        *granted = wanted;
        // 0 grants what was asked. With 2 channels wanted and grantedChannels at 1, the attempt
        // shows 2 while the granted and stored specs say 1.
        if (grantedFormat)
            granted->format = static_cast<SDL_AudioFormat>(grantedFormat);
        if (grantedChannels)
            granted->channels = static_cast<Uint8>(grantedChannels);
        shared_->opened = *granted;
        shared_->isOpen = true;
        return true;
    }
    QString errorText() const override { return QStringLiteral("refused by the test"); }
    void start() override
    {
        // A second start() must not assign over a running thread: std::thread ends the program if
        // its target is still joinable.
        if (!realTime_ || thread_.joinable())
            return;
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    void close() override
    {
        // The flag goes down before the join, or run() would not leave its loop. The join can last
        // for the rest of a callback and its sleep. Don't call this between lock() and unlock():
        // the thread may be waiting for that mutex.
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->isOpen = false;
    }
    void lock() override { callbackMutex_.lock(); }
    void unlock() override { callbackMutex_.unlock(); }

    // Runs the callback once for len bytes (the device's side).
    static std::vector<std::uint8_t> pull(const std::shared_ptr<Shared> &shared, MovieAudioDevice &device, int len)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
        SDL_AudioSpec spec;
        {
            // The spec is copied out, so the shared mutex is free again while the callback runs.
            std::lock_guard<std::mutex> lock(shared->mutex);
            spec = shared->opened;
        }
        device.lock();
        spec.callback(spec.userdata, bytes.data(), len);
        device.unlock();
        return bytes;
    }

private:
    void run()
    {
        SDL_AudioSpec spec;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            spec = shared_->opened;
        }
        const int frameBytes = spec.channels * static_cast<int>(SDL_AUDIO_BITSIZE(spec.format) / 8);
        const int len = spec.samples * frameBytes;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
        // 1024 samples at 48000 Hz give 21333 microseconds. The product is taken in long long
        // because 4096 samples times 1000000 already exceeds 32 bits.
        const auto period = std::chrono::microseconds(static_cast<long long>(spec.samples) * 1000000 / spec.freq);
        auto next = std::chrono::steady_clock::now();
        while (running_) {
            {
                std::lock_guard<std::recursive_mutex> lock(callbackMutex_);
                spec.callback(spec.userdata, bytes.data(), len);
            }
            // Steps from the previous due time, not from now, so the callback's own duration
            // doesn't add up to drift. After a late callback the sleep returns at once until the
            // pace is caught up.
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    std::shared_ptr<Shared> shared_;
    bool realTime_;
    // Recursive, so a thread that already holds lock() may lock again without blocking itself.
    std::recursive_mutex callbackMutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
