#pragma once

// Microphone capture: a capture device (audiodevices.h: QAudioInput in the
// program) in push mode into AudioInfo. The sink only hands the device's
// bytes to the microphone's audio thread (AudioCaptureThread), which runs
// the microphone chain on them: 60 ms frames, the loudspeaker's echo and the
// noise removed, each frame to the local speaker's ring, the Opus sender of
// channel 0 and, while the microphone is tested, the monitor output.
//
// Threads: auidoinput and the sink belong to their owner's thread; the
// device is made, read (push mode delivers into the sink) and closed on the
// devices' audio thread (audiothread.h). The processing runs on the sink's
// own thread (AudioCaptureThread), started by start() and joined by stop()
// or the destructor. `level` is read and `monitor` set from any thread.

#include "audiocapturethread.h"
#include "microphonechain.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class AudioCaptureStream;
class AudioDevices;
class AudioSession;

class AudioInfo : public QIODevice
{
    Q_OBJECT
public:
    AudioInfo(AudioSession &session, const QAudioFormat &format, QObject *parent);
    ~AudioInfo() override;

    // Opens the sink and starts the audio thread.
    void start();
    // Stops the audio thread (joined) and closes the sink.
    void stop();

    static int GetMaxWaveIn(const std::int16_t *frame);

    // Largest sample of the last complete raw frame.
    std::atomic<int> level{0};
    // Set by the audio settings dialog while it tests the microphone.
    std::atomic<bool> monitor{false};

    const QAudioFormat &format() const { return format_; }
    // True once everything captured so far has been processed.
    bool waitUntilProcessed(std::chrono::milliseconds timeout);

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    AudioSession &session_;
    QAudioFormat format_;
    MicrophoneChain chain_;
    AudioCaptureThread thread_;
};

// Not a widget (the media library links none): it is never shown. The
// devices and the session must outlive it; the destructor closes the
// device and joins the audio thread.
class auidoinput : public QObject
{
    Q_OBJECT
public:
    auidoinput(AudioDevices &devices, AudioSession &session, QObject *parent = nullptr);
    ~auidoinput() override;

    // 16 kHz mono s16 (the nearest format, converted, when the device lacks
    // it; refused with a message when it cannot be converted); then
    // createAudioInput. 1 when capture runs.
    int initializeAudio();
    int createAudioInput();

    AudioInfo *audioInfo() const { return m_audioInfo; }
    // Why the microphone could not be used, for the user; empty when it can.
    QString errorText() const { return errorText_; }

private:
    void closeInput();

    AudioDevices &devices_;
    AudioSession &session_;
    QAudioFormat m_format;
    AudioInfo *m_audioInfo = nullptr;
    std::unique_ptr<AudioCaptureStream> m_audioInput;
    QString errorText_;
};
