/*
 * Passes loudspeaker and microphone frames to the one canceller that matches the current model, or
 * copies the microphone frame when none does. make() and release() swap the canceller under the
 * mutex that playback() and capture() hold for a whole frame.
 */
#include "echocancellers.h"

#include "CAEC.h"
#include "CAECM.h"
#include "audiobuffer.h"

#include <QDebug>

#include <cstring>

EchoCancellers::EchoCancellers() = default;

EchoCancellers::~EchoCancellers() = default;

void EchoCancellers::make()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A changed aecModel takes effect only after release() and another make(); until then
    // capture() finds no match and copies.
    if (full_ || mobile_)
        return;
    if (aecModel != 0) {
        mobile_ = std::make_unique<CAECM>();
        qDebug() << "AECM开始";
    } else {
        full_ = std::make_unique<CAEC>();
        qDebug() << "AEC开始";
    }
}

void EchoCancellers::release()
{
    // Declared before the lock's block, so the destructors run once the audio threads can lock
    // again.
    std::unique_ptr<CAEC> full;
    std::unique_ptr<CAECM> mobile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        full = std::move(full_);
        mobile = std::move(mobile_);
    }
    // Freed outside the lock: nobody can reach them any more.
}

bool EchoCancellers::hasCanceller() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return full_ || mobile_;
}

void EchoCancellers::playback(const std::int16_t *frame)
{
    if (!isAEC || !frame)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (aecModel != 0) {
        if (mobile_)
            mobile_->Echo_playback_M(frame);
    } else if (full_) {
        // The full canceller takes a frame as six consecutive blocks, the last at 5 *
        // kBlockSamples.
        for (int k = 0; k < 6; ++k)
            full_->Echo_playback(frame + k * AudioFormat::kBlockSamples);
    }
}

void EchoCancellers::capture(const std::int16_t *frame, std::int16_t *processed)
{
    if (isAEC) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (aecModel != 0 && mobile_) {
            mobile_->Echo_capture_M(frame, processed, aecLength);
            return;
        }
        if (aecModel == 0 && full_) {
            for (int k = 0; k < 6; ++k)
                full_->Echo_capture(frame + k * AudioFormat::kBlockSamples, processed + k * AudioFormat::kBlockSamples);
            return;
        }
    }
    // Off, or no canceller (not made yet, or released at shutdown).
    std::memcpy(processed, frame, AudioFormat::kFrameBytes);
}
