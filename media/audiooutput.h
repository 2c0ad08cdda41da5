#pragma once

// Playback of 16-bit PCM on the default output device in push mode (a
// playback device of audiodevices.h: QAudioOutput in the program). The session keeps three: the room's speech
// (written by the mixing thread), the microphone monitor and speaker test,
// and a movie stream's audio.
//
// Threads: made and started on the GUI thread; writeFrame may then be called
// from the one thread that feeds this output (the mixing thread for the
// speech output). `level` is read by the loudspeaker meter from any thread.

#include "pcmconverter.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QObject>

#include <atomic>
#include <memory>

class AudioDevices;
class AudioPlaybackStream;

// The output's companion device: it carries the format only; reading
// yields nothing and writing discards everything.
class AudioInfo1 : public QIODevice
{
    Q_OBJECT
public:
    AudioInfo1(const QAudioFormat &format, QObject *parent);
    void start() { open(QIODevice::ReadOnly); }
    void stop() { close(); }
    const QAudioFormat &format() const { return format_; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    QAudioFormat format_;
};

// Not a widget (the media library links none): it is never shown. The
// devices must outlive it; the destructor closes the device.
class audiooutput : public QObject
{
    Q_OBJECT
public:
    explicit audiooutput(AudioDevices &devices, QObject *parent = nullptr);
    ~audiooutput() override;

    // 16 kHz mono speech (the nearest format, converted, when the device
    // lacks it), then createAudioOutput.
    void initializeAudio();
    // The movie output: the given rate and channel count, 96000-byte buffer.
    void initializeAudio(int sampleRate, int channels);
    // Speech as above with a buffer of bufferBytes (the message sound).
    void initializeSpeech(int bufferBytes);
    // The echo canceller the speech is played with ("AECModel"); set before
    // the output is made.
    void setEchoCancellerModel(int aecModel) { aecModel_ = aecModel; }
    // Speech buffer: 15360 bytes with the mobile echo canceller, 7680 otherwise.
    void createAudioOutput();
    void createAudioOutput(int bufferBytes);

    static int GetMaxWaveOut(const char *frame);
    static int GetMaxWaveOut(const std::int16_t *frame);

    // Writes conference audio (16 kHz mono when initialised for speech; the
    // output's own format after initializeAudio(rate, channels)). Returns the
    // bytes taken, -1 without a device.
    qint64 writeFrame(const char *data, int len);

    // The push device the output handed back, null before start.
    std::atomic<QIODevice *> device{nullptr};
    // Largest sample of the last speech frame (loudspeaker meter).
    std::atomic<int> level{0};

    int bufferSizeBytes() const;
    // Bytes written but not yet taken by the sound server (GUI thread).
    int bufferedBytes() const;
    const QAudioFormat &deviceFormat() const { return format_; }
    bool isConverting() const { return converter_ != nullptr; }
    QString errorText() const { return errorText_; }

private:
    void initialize(const QAudioFormat &wanted, bool conferenceAudio);
    void createOutput(int bufferBytes);

    AudioDevices &devices_;
    QAudioFormat format_;
    AudioInfo1 *companion_ = nullptr;
    std::unique_ptr<AudioPlaybackStream> output_;
    std::unique_ptr<PcmConverter> converter_;
    QString errorText_;
    int aecModel_ = 0;
};
