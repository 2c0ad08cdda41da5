#pragma once

// The session's echo canceller with its settings: "isAEC" (on), "AECModel"
// (0 the full canceller CAEC, any other value the mobile one CAECM) and
// "AECLen" (the mobile canceller's delay). One canceller exists at a time.
// The mixing thread gives it the loudspeaker signal (playback), the
// microphone's audio thread the near end (capture).
//
// Threads: playback and capture may run at once on their two threads; make
// and release come from the GUI thread while both run. The canceller is
// used and swapped only under the mutex, so a released canceller is never
// touched again; the settings are atomics read at every frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CAEC;
class CAECM;

class EchoCancellers
{
public:
    EchoCancellers();
    ~EchoCancellers();
    EchoCancellers(const EchoCancellers &) = delete;
    EchoCancellers &operator=(const EchoCancellers &) = delete;

    // Makes the canceller of the current model unless one exists: one that
    // the threads already feed stays.
    void make();
    // Frees the canceller; frames then pass through unchanged.
    void release();
    bool hasCanceller() const;

    // One 960-sample loudspeaker frame; nothing while cancellation is off.
    void playback(const std::int16_t *frame);
    // One 960-sample microphone frame into processed: the raw frame while
    // cancellation is off or no canceller of the current model exists.
    void capture(const std::int16_t *frame, std::int16_t *processed);

    std::atomic<int> isAEC{1};
    std::atomic<int> aecModel{0};
    std::atomic<int> aecLength{100};

private:
    mutable std::mutex mutex_;
    std::unique_ptr<CAEC> full_;
    std::unique_ptr<CAECM> mobile_;
};
