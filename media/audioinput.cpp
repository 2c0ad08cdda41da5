#include "audioinput.h"

#include "audiosession.h"

#include "audiodevices.h"

#include <QDebug>

#include <algorithm>

namespace {
// What may wait for the audio thread: two seconds of the device's audio.
int queueLimitFor(const QAudioFormat &format)
{
    return std::max(AudioFormat::kFrameBytes * 2, format.bytesForDuration(2000000));
}
} // namespace

AudioInfo::AudioInfo(AudioSession &session, const QAudioFormat &format, QObject *parent)
    : QIODevice(parent), session_(session), format_(format), chain_(session, format, level, monitor),
      thread_(chain_, queueLimitFor(format))
{
}

AudioInfo::~AudioInfo()
{
    stop();
}

void AudioInfo::start()
{
    open(QIODevice::WriteOnly);
    thread_.start();
}

void AudioInfo::stop()
{
    thread_.stop();
    close();
}

bool AudioInfo::waitUntilProcessed(std::chrono::milliseconds timeout)
{
    return thread_.waitUntilIdle(timeout);
}

qint64 AudioInfo::readData(char *, qint64)
{
    return 0;
}

int AudioInfo::GetMaxWaveIn(const std::int16_t *frame)
{
    return AudioFormat::peakLevel(frame);
}

qint64 AudioInfo::writeData(const char *data, qint64 len)
{
    // Captured while the microphone is switched off: dropped unprocessed.
    if (len <= 0 || !data || !session_.microphoneOn())
        return len;
    thread_.post(data, static_cast<int>(std::min<qint64>(len, 1 << 24)));
    return len;
}

// ---------------------------------------------------------------------------

auidoinput::auidoinput(AudioDevices &devices, AudioSession &session, QObject *parent)
    : QObject(parent), devices_(devices), session_(session)
{
}

auidoinput::~auidoinput()
{
    closeInput();
}

void auidoinput::closeInput()
{
    // The device first, on the thread it lives on: nothing is pushed into a
    // sink whose processing thread has ended.
    if (m_audioInput)
        devices_.audioThread().call([this] { m_audioInput.reset(); });
    if (m_audioInfo)
        m_audioInfo->stop();
}

int auidoinput::initializeAudio()
{
    bool usable = true;
    m_format = devices_.hasInput() ? devices_.inputFormat(PcmConverter::conferenceFormat(), &usable)
                                   : PcmConverter::conferenceFormat();
    errorText_ = usable ? QString() : QStringLiteral("麦克风不支持可用的音频格式，无法采集声音");
    closeInput();
    if (m_audioInfo)
        m_audioInfo->deleteLater();
    m_audioInfo = new AudioInfo(session_, m_format, this);
    return createAudioInput();
}

int auidoinput::createAudioInput()
{
    closeInput();
    if (!errorText_.isEmpty() || !m_audioInfo)
        return 0;
    // Without a buffer size the sound server hands over audio in chunks of
    // up to two seconds: the voice would leave that late.
    const int bufferBytes = AudioFormat::kFrameBytes * 2 * std::max(1, m_format.bytesForDuration(1000) / 32000);
    bool opened = false;
    bool started = false;
    QString state;
    // Made, read and closed on the audio thread: the device pushes what it
    // captured into the sink there, which only hands it on.
    devices_.audioThread().call([&] {
        m_audioInput = devices_.openInput(m_format, bufferBytes);
        if (!m_audioInput)
            return;
        opened = true;
        m_audioInfo->start();
        started = m_audioInput->start(m_audioInfo);
        if (!started)
            state = m_audioInput->stateText();
    });
    if (!opened)
        return 0;
    if (started) {
        qDebug() << "麦克风已成功打开";
        return 1;
    }
    qDebug().noquote() << "麦克风未能打开，状态：" << state;
    return 0;
}
