#pragma once

// The short sound that announces a chat line ("msg.wav": 16-bit mono at
// 8 kHz behind a 44-byte header, doubled to the 16 kHz of the speech). It
// plays on a thread of its own into an output of its own, one block of
// 480 samples every 60 ms as the speech is paced, so that the thread that
// asks for it never waits (the receive thread would otherwise hold up
// keep-alives and media for the length of the sound).
//
// Threads: play, stop and the destructor run on the owner's thread, which
// opens and closes the output (its stream lives on the devices' audio
// thread); the player thread only paces and queues blocks on the output.
// blocksWritten and isPlaying may be read from any thread.

#include <QByteArray>
#include <QObject>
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

class MessageSound : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHeaderBytes = 44;
    static constexpr int kBlockBytes = 960; // 480 samples at 8 kHz, 60 ms
    static constexpr int kPeriodMs = 60;
    // A message sound is a few seconds long; of a larger file only this
    // much is read and played (a minute at 8 kHz is 960000 bytes).
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // One second of the 16 kHz speech.
    static constexpr int kOutputBufferBytes = 32000;

    // The devices must outlive the sound.
    explicit MessageSound(AudioDevices &devices, QObject *parent = nullptr);
    ~MessageSound() override;

    // Called on the player thread after each block is written, with the
    // block's level (its largest sample, at least 0); it must only hand the
    // value on.
    using BlockPlayed = std::function<void(int level)>;

    // Starts the file's sound (its first kMaxFileBytes). False, and nothing
    // played, when a sound is still playing, the file cannot be read, holds
    // no whole block behind its header, or no output can be opened.
    bool play(const QString &path, BlockPlayed blockPlayed = {});
    // Ends a sound that is playing and waits for its thread.
    void stop();
    // stop, then closes the output (the next sound opens one again).
    void close();

    bool isPlaying() const { return playing_; }
    // Blocks written to the output by the last sound.
    int blocksWritten() const { return blocksWritten_; }

    // Whether the file can be read and holds at least one whole block.
    static bool hasSound(const QString &path);

    // 480 samples at 8 kHz to 960 at 16 kHz: each sample twice.
    static void Turn8kTo16k(const std::int16_t *in, std::int16_t *out);

signals:
    // A sound was paced out (queued to the GUI thread).
    void finished();

private:
    void run(QByteArray samples, BlockPlayed blockPlayed);
    void joinFinished();
    bool sleepUnlessStopped(int milliseconds);

    AudioDevices &devices_;
    std::unique_ptr<audiooutput> output_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false; // under mutex_
    std::atomic<bool> playing_{false};
    std::atomic<int> blocksWritten_{0};
};
