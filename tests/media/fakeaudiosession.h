/*
 * Copies frames handed over by the chain and lets a test stop the sending thread at a known point.
 * One mutex guards the recorded lists and the hold flags, while the switches a test flips are
 * atomics outside it. For a hold the order is hold(), waitUntilInSend(), then release(); without
 * the release the sending thread stays blocked.
 */
#pragma once

// A session for the microphone chain alone: its own switches, canceller and
// speaker rings. It records every frame the chain sends or monitors, and on
// which thread; a test can hold the chain inside a send.

#include "audiobuffer.h"
#include "audiosession.h"
#include "echocancellers.h"
#include "speakerrings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class FakeAudioSession : public AudioSession
{
public:
    using Frame = std::vector<std::int16_t>;

    FakeAudioSession() { cancellers.isAEC = 0; }

    bool microphoneOn() const override { return microphoneSwitch; }
    int ownUserId() const override { return ownId; }
    EchoCancellers &echoCancellers() override { return cancellers; }
    SpeakerRings &speakerRings() override { return rings; }

    void playMonitor(const std::int16_t *frame) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        monitored_.emplace_back(frame, frame + AudioFormat::kFrameSamples);
    }

    void sendMicrophoneFrame(const std::int16_t *processed, unsigned char *) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        sent_.emplace_back(processed, processed + AudioFormat::kFrameSamples);
        senderThreads_.push_back(std::this_thread::get_id());
        inSend_ = true;
        changed_.notify_all();
        // wait() gives up the mutex while it blocks, so sent() and release() still work from the
        // test thread during a hold. The frame is already in sent_ by then.
        changed_.wait(lock, [this] { return !held_; });
        inSend_ = false;
    }

    std::vector<Frame> sent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::vector<Frame> monitored() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return monitored_;
    }
    std::vector<std::thread::id> senderThreads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return senderThreads_;
    }

    // While held, the chain stays inside the next send until release.
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Gives false on timeout. Call hold() first: otherwise the send sets and clears inSend_ under
    // one unbroken lock, and a waiter doesn't get to see it true.
    bool waitUntilInSend(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return inSend_; });
    }

    std::atomic<bool> microphoneSwitch{true};
    std::atomic<int> ownId{-1};
    EchoCancellers cancellers;
    SpeakerRings rings;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> sent_;
    std::vector<Frame> monitored_;
    std::vector<std::thread::id> senderThreads_;
    bool held_ = false;
    bool inSend_ = false;
};
