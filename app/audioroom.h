#pragma once

// The session's audio room: the mixing thread's state (its stop flag, pacer
// and mix buffer), the speaker rings, the echo canceller, the caption
// client fed from the mix, and the audio devices the session owns (the
// microphone and the speech (0), monitor (1) and movie (2) outputs).
//
// Threads:
// - GUI thread: opens and closes the devices, sets the caption client,
//   reads the meters and the devices' errors (it alone reads the device
//   pointers without a lock).
// - mixing thread (the session's AudioBufferThread): the pacer, the mix
//   buffer, the speaker rings, output 0 under the devices' lock
//   (withOutput), the caption client under its lock.
// - microphone's audio thread: the speaker rings, the echo canceller and
//   the monitor output (withOutput).
// - receive thread: the speaker rings; the movie's audio thread: output 2.
// - any thread: requestMixingStop / mixingStopRequested.
// Outputs are swapped only under the devices' lock and closed once out of
// every thread's reach, so none goes while a thread writes to it; opening
// and closing, which wait on the sound server, happen outside the lock.

#include "audiobuffer.h"
#include "audiodevices.h"
#include "echocancellers.h"
#include "speakerrings.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class AudioMixSinks;
class AudioSession;
class SpeechRecognizerWrapper;
class audiooutput;
class auidoinput;

class AudioRoom
{
public:
    static constexpr int kOutputs = 3;
    static constexpr int kMixSamples = 960;

    // session: what the microphone's audio thread reaches.
    explicit AudioRoom(AudioSession &session);
    ~AudioRoom();
    AudioRoom(const AudioRoom &) = delete;
    AudioRoom &operator=(const AudioRoom &) = delete;

    // ---- mixing thread ----
    // Starts body on the mixing thread unless it runs already.
    void startMixingThread(std::function<void()> body);
    bool isMixingThreadRunning();
    // Joins the mixing thread once it was asked to stop (at most one
    // period); nothing otherwise or from the thread itself.
    void joinStoppedMixingThread();
    // The thread ends at the end of the period in which this is set.
    void requestMixingStop() { stopRequested_ = 1; }
    bool mixingStopRequested() const { return stopRequested_ != 0; }
    // True while the thread is behind its 60 ms period (it skips one).
    bool behindPeriod() { return pacer_.Delay(60); }
    // One period: the rings mixed into the mix buffer, handed to sinks.
    void mixPeriod(int ownUserId, AudioMixSinks &sinks);
    // The mix buffer (zeroed by clearMix) that channel 0 records from.
    std::int16_t *mixBuffer() { return mixBuffer_; }
    void clearMix();

    SpeakerRings &speakerRings() { return speakerRings_; }
    // The settings and the canceller; the main window makes it.
    EchoCancellers &echoCancellers() { return echoCancellers_; }

    // ---- captions ----
    // The main window's caption client. The window sets it, and clears it
    // (nullptr) before deleting it: the call waits until the mixing thread
    // is no longer handing it audio.
    void setCaptionClient(SpeechRecognizerWrapper *client);
    SpeechRecognizerWrapper *captionClient() const { return captionClient_; }
    // One mixed frame to the caption client while its captions run.
    void feedCaptions(const std::int16_t *frame);

    // ---- devices ----
    // They come from the system (Qt Multimedia) unless a test chooses
    // others before it opens them.
    void setAudioDevices(std::unique_ptr<AudioDevices> devices);
    AudioDevices &audioDevices();
    // The speech and monitor outputs (for the current echo canceller model).
    void openAudioOutputs();
    // The outputs, then the microphone (its thread may use the monitor from
    // its first frame). True when the microphone captures.
    bool openAudioDevices();
    // The microphone's capture stopped and its thread joined.
    void closeMicrophone();
    // The microphone first (its audio thread is joined), then the outputs.
    void closeAudioDevices();
    // The devices' own audio thread ended (after closeAudioDevices, at shutdown).
    void stopDevicesThread();
    // Runs fn with output `index` under the devices' lock; false when that
    // output is not open.
    bool withOutput(int index, const std::function<void(audiooutput &)> &fn);
    // Output 2 (made when missing) at that rate, two channels (GUI thread).
    void openMovieOutput(int sampleRate);

    // ---- what the windows read (GUI thread) ----
    // The meters' last peaks (0 without the device), and their reset.
    int microphoneLevel() const;
    void clearMicrophoneLevel();
    int speakerLevel() const;
    void clearSpeakerLevel();
    // The microphone heard on the monitor output (the settings' test).
    void setMicrophoneMonitor(bool on);
    // Why the microphone or a speech output cannot be used (empty texts
    // for those that work).
    QStringList deviceErrors() const;
    // The open devices themselves, for tests and tools (null when closed).
    auidoinput *microphone() const { return microphone_; }
    audiooutput *output(int index) const;

private:
    // Puts an opened output in place of output `index`; the one it replaces
    // is closed.
    void installOutput(int index, std::unique_ptr<audiooutput> output);

    AudioSession &session_;

    std::atomic<int> stopRequested_{0};
    std::mutex threadMutex_; // the thread slot
    std::thread thread_;
    CAudioDelay pacer_;
    std::int16_t mixBuffer_[kMixSamples] = {};

    SpeakerRings speakerRings_;
    EchoCancellers echoCancellers_;

    std::mutex captionMutex_;
    std::atomic<SpeechRecognizerWrapper *> captionClient_{nullptr};

    std::unique_ptr<AudioDevices> devices_;
    std::mutex devicesMutex_; // swapping and using the outputs
    audiooutput *outputs_[kOutputs] = {nullptr, nullptr, nullptr};
    auidoinput *microphone_ = nullptr;
};
