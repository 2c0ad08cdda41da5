#pragma once

// The audio settings' speaker test: plays "sound_test.wav" (16-bit mono at
// 8 kHz behind a 44-byte header, each sample doubled to the 16 kHz of the
// speech) one 60 ms step at a time, reporting every step's level.
//
// The test plays into an output of its own, so it never shares a playback
// stream with the microphone monitor. A file that cannot be read, or is
// shorter than one step behind its header and tail, plays nothing; every
// test still ends with `finished`, so the dialog's button comes back.
//
// Threads: start, stop, join and the destructor run on the GUI thread,
// which makes and closes the output (the sound system calls back there).
// The worker reads the file, paces, writes to the output and calls
// `progress` and `finished` on itself; they must only hand their data on
// (post an event). The destructor stops and joins the worker.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class AudioDevices;
class audiooutput;

class SpeakerTest
{
public:
    static constexpr int kHeaderBytes = 44;
    static constexpr int kStepBytes = 960; // 480 samples at 8 kHz, 60 ms
    static constexpr int kPeriodMs = 60;
    // The last step starts at most this far before the file's end: its
    // 960 bytes behind the header always lie inside the file.
    static constexpr int kTailBytes = 1004;

    using Progress = std::function<void(int level)>;
    using Finished = std::function<void()>;

    // The devices must outlive the test.
    explicit SpeakerTest(AudioDevices &devices);
    ~SpeakerTest();
    SpeakerTest(const SpeakerTest &) = delete;
    SpeakerTest &operator=(const SpeakerTest &) = delete;

    // Starts playing the file: progress(level) after every step, then
    // finished() once. A test that still runs is stopped first.
    void start(const QString &path, Progress progress, Finished finished);
    // Ends a running test early (finished is still called) and joins it.
    void stop();
    // Joins a worker that has finished and closes the output.
    void join();
    bool running() const { return running_; }

    // Steps a file of that many bytes plays: floor((size - 1004) / 960) + 1,
    // none below 1004 bytes.
    static int stepCount(qint64 fileBytes);
    // 480 samples at 8 kHz to 960 at 16 kHz: each sample twice.
    static void Turn8kTo16k(const std::int16_t *in, std::int16_t *out);

private:
    void run(QString path, Progress progress, Finished finished);
    bool sleepUnlessStopped(int milliseconds);

    AudioDevices &devices_;
    std::unique_ptr<audiooutput> output_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false; // under mutex_
    std::atomic<bool> running_{false};
};
