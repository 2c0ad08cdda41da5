#pragma once

// Playback of 16-bit PCM on the default output device (a playback stream
// of audiodevices.h: QAudioOutput in the program). The session keeps three:
// the room's speech (written by the mixing thread), the microphone monitor
// and speaker test, and a movie stream's audio.
//
// Threads: made, opened and closed on its owner's thread; the stream itself
// is made, fed and closed on the devices' audio thread (audiothread.h),
// which takes what writeFrame queued. writeFrame may be called from the one
// thread that feeds this output (the mixing thread for the speech output).
// `level` is read by the loudspeaker meter from any thread.

#include "pcmconverter.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QObject>

#include <atomic>
#include <memory>

class AudioDevices;
class PlaybackFeed;
class PlaybackPump;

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

    // Queues conference audio (16 kHz mono when initialised for speech; the
    // output's own format after initializeAudio(rate, channels)) for the
    // audio thread. Returns the bytes taken (fewer once what waits for the
    // device and what it holds reach the buffer's length), -1 without a
    // device or when the device refuses what it is handed.
    qint64 writeFrame(const char *data, int len);

    // True once the device plays (until the output is closed).
    bool isOpen() const { return feed_ != nullptr; }
    // Largest sample of the last speech frame (loudspeaker meter).
    std::atomic<int> level{0};

    int bufferSizeBytes() const;
    // Bytes written but not yet played: queued here or in the device, as
    // the device reports it on the audio thread (the call waits for it).
    int bufferedBytes() const;
    const QAudioFormat &deviceFormat() const { return format_; }
    bool isConverting() const { return converter_ != nullptr; }
    QString errorText() const { return errorText_; }

private:
    void initialize(const QAudioFormat &wanted, bool conferenceAudio);
    void createOutput(int bufferBytes);
    void closeOutput();

    AudioDevices &devices_;
    QAudioFormat format_;
    AudioInfo1 *companion_ = nullptr;
    // The stream's owner on the audio thread, and the queue it empties.
    PlaybackPump *pump_ = nullptr;
    std::shared_ptr<PlaybackFeed> feed_;
    std::unique_ptr<PcmConverter> converter_;
    QString errorText_;
    int aecModel_ = 0;
};
