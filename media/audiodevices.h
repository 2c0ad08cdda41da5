#pragma once

// Where the audio devices come from. The program opens the system's default
// microphone and loudspeaker through Qt Multimedia (SystemAudioDevices);
// tests that do not test audio get SilentAudioDevices, which open at once
// in the format asked for and touch no sound system, so that no such test
// connects to one or leaves a connection behind at exit.
//
// Threads: streams are made, started, written or read, stopped and
// destroyed only on the devices' audio thread (audioThread()), where the
// sound system calls back; audiooutput and auidoinput go there for it. The
// queries may come from any thread: the system's devices answer them on the
// audio thread too, so that Qt's audio back end is only ever used there.

#include "audiothread.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>

// A capture device in push mode.
class AudioCaptureStream
{
public:
    virtual ~AudioCaptureStream() = default;
    // Starts writing what is captured into sink (open for writing); true
    // when capture runs.
    virtual bool start(QIODevice *sink) = 0;
    virtual void stop() = 0;
    // The device's state, for the log.
    virtual QString stateText() const = 0;
};

// A playback device in push mode.
class AudioPlaybackStream
{
public:
    virtual ~AudioPlaybackStream() = default;
    // Starts playback; the device to write to, null when it failed.
    virtual QIODevice *start() = 0;
    virtual void stop() = 0;
    virtual int bufferSize() const = 0;
    virtual int bytesFree() const = 0;
};

class AudioDevices
{
public:
    // The audio thread ends with the devices: every stream must be closed
    // by then.
    virtual ~AudioDevices() = default;

    // The one thread the streams of these devices live on.
    AudioThread &audioThread() const { return audioThread_; }

    virtual bool hasInput() const = 0;
    virtual bool hasOutput() const = 0;
    // The format to open the default input or output with: `wanted` when the
    // device takes it, else its nearest; *usable is false when that cannot
    // be converted (PcmConverter).
    virtual QAudioFormat inputFormat(const QAudioFormat &wanted, bool *usable) const = 0;
    virtual QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const = 0;
    // A stream on the default device with a buffer of bufferBytes (the
    // input also reports every 100 ms); null without such a device.
    virtual std::unique_ptr<AudioCaptureStream> openInput(const QAudioFormat &format, int bufferBytes) = 0;
    virtual std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bufferBytes) = 0;
    // The devices the audio settings list, in the platform's order; none
    // unless the devices are the system's.
    virtual QList<QAudioDeviceInfo> availableDevices(QAudio::Mode mode) const
    {
        (void)mode;
        return {};
    }

private:
    mutable AudioThread audioThread_;
};

// Devices that exist only here: capture starts and delivers nothing,
// playback takes everything and plays nothing.
class SilentAudioDevices : public AudioDevices
{
public:
    bool hasInput() const override { return true; }
    bool hasOutput() const override { return true; }
    QAudioFormat inputFormat(const QAudioFormat &wanted, bool *usable) const override;
    QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const override;
    std::unique_ptr<AudioCaptureStream> openInput(const QAudioFormat &format, int bufferBytes) override;
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bufferBytes) override;
};

// The system's default devices through Qt Multimedia.
class SystemAudioDevices : public AudioDevices
{
public:
    bool hasInput() const override;
    bool hasOutput() const override;
    QAudioFormat inputFormat(const QAudioFormat &wanted, bool *usable) const override;
    QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const override;
    std::unique_ptr<AudioCaptureStream> openInput(const QAudioFormat &format, int bufferBytes) override;
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bufferBytes) override;
    QList<QAudioDeviceInfo> availableDevices(QAudio::Mode mode) const override;

private:
    // Runs query on the audio thread and returns its answer.
    template <typename Query>
    auto onAudioThread(Query query) const;
};
