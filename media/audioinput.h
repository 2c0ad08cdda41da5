#pragma once

// Microphone capture: QAudioInput in push mode into AudioInfo, which cuts the
// stream into 60 ms frames, cancels the loudspeaker's echo and the noise, and
// hands each frame to the local speaker's ring, the Opus sender of channel 0
// and, while the microphone is tested, the monitor output.
//
// Threads: everything here runs on the GUI thread (push mode delivers there);
// `level` is read by the meters from any thread.

#include "audiobuffer.h"
#include "pcmconverter.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QIODevice>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAudioInput;

class AudioInfo : public QIODevice
{
    Q_OBJECT
public:
    AudioInfo(const QAudioFormat &format, QObject *parent);

    void start() { open(QIODevice::WriteOnly); }
    void stop() { close(); }

    static int GetMaxWaveIn(const std::int16_t *frame);

    // Largest sample of the last complete raw frame.
    std::atomic<int> level{0};
    // Set by the audio settings dialog while it tests the microphone.
    std::atomic<bool> monitor{false};

    // Where processed frames are sent; by default channel 0's Opus sender.
    using FrameSender = std::function<void(const std::int16_t *processed, unsigned char *scratch)>;
    void setFrameSender(FrameSender sender) { sender_ = std::move(sender); }

    const QAudioFormat &format() const { return format_; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    void appendSamples(const std::int16_t *samples, int count);
    void processFrame();
    void sendFrame(const std::int16_t *processed);

    QAudioFormat format_;
    std::unique_ptr<PcmConverter> converter_;
    std::vector<std::int16_t> converted_;
    std::int16_t frame[AudioFormat::kFrameSamples] = {};
    int frameFill = 0; // samples already in frame
    std::int16_t processed_[AudioFormat::kFrameSamples] = {};
    unsigned char opusScratch[4000] = {};
    FrameSender sender_;
};

// Not a widget (the core links none): it is never shown.
class auidoinput : public QObject
{
    Q_OBJECT
public:
    explicit auidoinput(QObject *parent = nullptr);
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
    QAudioDeviceInfo m_device;
    QAudioFormat m_format;
    AudioInfo *m_audioInfo = nullptr;
    QAudioInput *m_audioInput = nullptr;
    QString errorText_;
};
