/*
 * Two sets of devices: silent streams that accept everything and touch no sound system, and
 * wrappers that each own one QAudioInput or QAudioOutput. Queries on the system's devices are run
 * on the audio thread and their answer is handed back, while openInput and openOutput work on the
 * calling thread, so their caller must already be on the audio thread. Both open functions pass
 * the format on unchecked; it should first have come from inputFormat or outputFormat.
 */
#include "audiodevices.h"

#include "pcmconverter.h"
#include "pulseteardown.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDebug>

namespace {

QAudioDeviceInfo defaultDevice(QAudio::Mode mode)
{
    ensurePulseTeardownLock(); // keeps its definitions linked in (pulseteardown.h)
    return mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                      : QAudioDeviceInfo::defaultOutputDevice();
}

// ---- silent ----

class SilentCapture : public AudioCaptureStream
{
public:
    bool start(QIODevice *sink) override { return sink != nullptr; }
    void stop() override {}
    QString stateText() const override { return QStringLiteral("silent"); }
};

// Takes every byte and keeps none.
class DiscardDevice : public QIODevice
{
public:
    // QIODevice refuses writes until it is open, so the device opens itself and start() can hand
    // it out ready.
    DiscardDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    // Returning len reports the whole block as taken; a smaller number would make the writer keep
    // the rest.
    qint64 writeData(const char *, qint64 len) override { return len; }
};

class SilentPlayback : public AudioPlaybackStream
{
public:
    explicit SilentPlayback(int bufferBytes) : bufferBytes_(bufferBytes) {}
    QIODevice *start() override { return &device_; }
    void stop() override {}
    int bufferSize() const override { return bufferBytes_; }
    // The buffer never fills: with bufferBytes 6400 this is 6400 before and after a write of any
    // size, so a writer that waits for free space is not held up.
    int bytesFree() const override { return bufferBytes_; }

private:
    int bufferBytes_;
    DiscardDevice device_;
};

// ---- Qt Multimedia ----

class SystemCapture : public AudioCaptureStream
{
public:
    SystemCapture(const QAudioDeviceInfo &device, const QAudioFormat &format, int bufferBytes)
        : input_(std::make_unique<QAudioInput>(device, format))
    {
        input_->setNotifyInterval(100);
        // Set before start(), since Qt ignores a buffer size given to a running device.
        input_->setBufferSize(bufferBytes);
    }
    // Destroying the stream is enough to end capture, which auidoinput::closeInput relies on when
    // it only resets its pointer.
    ~SystemCapture() override { stop(); }

    bool start(QIODevice *sink) override
    {
        input_->start(sink);
        // Idle counts as running: the device is open but has no data yet. A failed start leaves it
        // stopped.
        return input_->state() == QAudio::ActiveState || input_->state() == QAudio::IdleState;
    }
    void stop() override { input_->stop(); }
    QString stateText() const override
    {
        QString text;
        // The temporary QDebug is gone at the end of this statement, so text is complete when it
        // is returned.
        QDebug(&text).nospace() << input_->state();
        return text;
    }

private:
    std::unique_ptr<QAudioInput> input_;
};

class SystemPlayback : public AudioPlaybackStream
{
public:
    SystemPlayback(const QAudioDeviceInfo &device, const QAudioFormat &format, int bufferBytes)
        : output_(std::make_unique<QAudioOutput>(device, format))
    {
        output_->setBufferSize(bufferBytes);
    }
    ~SystemPlayback() override { stop(); }

    // The returned device belongs to output_ and must not be used after this stream is destroyed.
    QIODevice *start() override { return output_->start(); }
    void stop() override { output_->stop(); }
    int bufferSize() const override { return output_->bufferSize(); }
    int bytesFree() const override { return output_->bytesFree(); }

private:
    std::unique_ptr<QAudioOutput> output_;
};

} // namespace

QAudioFormat SilentAudioDevices::inputFormat(const QAudioFormat &wanted, bool *usable) const
{
    if (usable)
        *usable = true;
    return wanted;
}

QAudioFormat SilentAudioDevices::outputFormat(const QAudioFormat &wanted, bool *usable) const
{
    return inputFormat(wanted, usable);
}

std::unique_ptr<AudioCaptureStream> SilentAudioDevices::openInput(const QAudioFormat &, int)
{
    return std::make_unique<SilentCapture>();
}

std::unique_ptr<AudioPlaybackStream> SilentAudioDevices::openOutput(const QAudioFormat &, int bufferBytes)
{
    return std::make_unique<SilentPlayback>(bufferBytes);
}

// The lambda writes to a local by reference, so this relies on call() returning only after the
// query has run. The answer type must be default-constructible, and the deduced return type
// requires this definition to stand above its callers.
template <typename Query>
auto SystemAudioDevices::onAudioThread(Query query) const
{
    decltype(query()) answer{};
    audioThread().call([&] { answer = query(); });
    return answer;
}

bool SystemAudioDevices::hasInput() const
{
    return onAudioThread([] { return !defaultDevice(QAudio::AudioInput).isNull(); });
}

bool SystemAudioDevices::hasOutput() const
{
    return onAudioThread([] { return !defaultDevice(QAudio::AudioOutput).isNull(); });
}

QAudioFormat SystemAudioDevices::inputFormat(const QAudioFormat &wanted, bool *usable) const
{
    return onAudioThread(
        [&] { return PcmConverter::deviceFormat(defaultDevice(QAudio::AudioInput), wanted, usable); });
}

QAudioFormat SystemAudioDevices::outputFormat(const QAudioFormat &wanted, bool *usable) const
{
    return onAudioThread(
        [&] { return PcmConverter::deviceFormat(defaultDevice(QAudio::AudioOutput), wanted, usable); });
}

std::unique_ptr<AudioCaptureStream> SystemAudioDevices::openInput(const QAudioFormat &format, int bufferBytes)
{
    const QAudioDeviceInfo device = defaultDevice(QAudio::AudioInput);
    // Checked again here because the default device can disappear after hasInput() has answered.
    if (device.isNull())
        return nullptr;
    return std::make_unique<SystemCapture>(device, format, bufferBytes);
}

std::unique_ptr<AudioPlaybackStream> SystemAudioDevices::openOutput(const QAudioFormat &format, int bufferBytes)
{
    const QAudioDeviceInfo device = defaultDevice(QAudio::AudioOutput);
    if (device.isNull())
        return nullptr;
    return std::make_unique<SystemPlayback>(device, format, bufferBytes);
}

QList<QAudioDeviceInfo> SystemAudioDevices::availableDevices(QAudio::Mode mode) const
{
    return onAudioThread([mode] { return QAudioDeviceInfo::availableDevices(mode); });
}
