#pragma once

// Where the audio devices come from. The program opens the system's default
// microphone and loudspeaker through Qt Multimedia (SystemAudioDevices);
// tests that do not test audio get SilentAudioDevices, which open at once
// in the format asked for and touch no sound system, so that no such test
// connects to one or leaves a connection behind at exit.
//
// Threads: streams are made, started, stopped and destroyed on the GUI
// thread (the sound system calls back there); a playback stream's push
// device is then written by the one thread that feeds it.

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
    virtual ~AudioDevices() = default;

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
//
// Qt 5's PulseAudio back end disconnects from the sound server at exit
// without taking the lock of its event thread, so an event from the server
// at that moment (any device changing state, our own streams closing
// included) aborts the process. A process that used these devices should
// therefore end through exitProcess once everything of its own is closed.
class SystemAudioDevices : public AudioDevices
{
public:
    // Ends the process with status, skipping the libraries' exit teardown
    // when the sound system was reached (a sanitizer's summary at exit with
    // it: scripts/tsan.sh halts at the first report); a plain exit otherwise.
    [[noreturn]] static void exitProcess(int status);

    bool hasInput() const override;
    bool hasOutput() const override;
    QAudioFormat inputFormat(const QAudioFormat &wanted, bool *usable) const override;
    QAudioFormat outputFormat(const QAudioFormat &wanted, bool *usable) const override;
    std::unique_ptr<AudioCaptureStream> openInput(const QAudioFormat &format, int bufferBytes) override;
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bufferBytes) override;
    QList<QAudioDeviceInfo> availableDevices(QAudio::Mode mode) const override;
};
