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
    // The device first: nothing is pushed into a sink whose thread has ended.
    m_audioInput.reset();
    if (m_audioInfo)
        m_audioInfo->stop();
}

int auidoinput::initializeAudio()
{
    bool usable = true;
    m_format = devices_.hasInput() ? devices_.inputFormat(PcmConverter::conferenceFormat(), &usable)
                                   : PcmConverter::conferenceFormat();
    errorText_ = usable ? QString() : QStringLiteral("麦克风不支持可用的音频格式，无法采集声音");
    m_audioInput.reset();
    if (m_audioInfo) {
        m_audioInfo->stop();
        m_audioInfo->deleteLater();
    }
    m_audioInfo = new AudioInfo(session_, m_format, this);
    return createAudioInput();
}

int auidoinput::createAudioInput()
{
    m_audioInput.reset();
    if (!errorText_.isEmpty() || !m_audioInfo)
        return 0;
    // Without a buffer size the sound server hands over audio in chunks of
    // up to two seconds: the voice would leave that late.
    m_audioInput = devices_.openInput(
        m_format, AudioFormat::kFrameBytes * 2 * std::max(1, m_format.bytesForDuration(1000) / 32000));
    if (!m_audioInput)
        return 0;
    m_audioInfo->start();
    if (m_audioInput->start(m_audioInfo)) {
        qDebug() << "麦克风已成功打开";
        return 1;
    }
    qDebug().noquote() << "麦克风未能打开，状态：" << m_audioInput->stateText();
    return 0;
}
