#include "audioinput.h"

#include "audiooutput.h"
#include "zembrica.h"

#include <QAudioInput>
#include <QDebug>

#include <algorithm>
#include <cstring>

AudioInfo::AudioInfo(const QAudioFormat &format, QObject *parent)
    : QIODevice(parent), format_(format)
{
    if (!PcmConverter::isConferenceFormat(format) && PcmConverter::isSupported(format))
        converter_ = std::make_unique<PcmConverter>(format);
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
    if (len <= 0 || !data)
        return len;
    if (!zembrica->sendAudio)
        return len;
    const int n = static_cast<int>(std::min<qint64>(len, 1 << 24));
    if (converter_) {
        converted_.clear();
        converter_->toConference(data, n, converted_);
        appendSamples(converted_.data(), static_cast<int>(converted_.size()));
    } else if (PcmConverter::isConferenceFormat(format_)) {
        // A chunk longer than one frame (the GUI thread was held up) is cut
        // into frames rather than dropped: dropping it loses the voice.
        std::int16_t samples[AudioFormat::kFrameSamples];
        for (int offset = 0; offset + 1 < n;) {
            const int bytes = std::min<int>((n - offset) & ~1, AudioFormat::kFrameBytes);
            std::memcpy(samples, data + offset, bytes);
            appendSamples(samples, bytes / 2);
            offset += bytes;
        }
    }
    // Any other format was refused when the input was made: nothing to do.
    return len;
}

void AudioInfo::appendSamples(const std::int16_t *samples, int count)
{
    while (count > 0) {
        const int take = std::min(count, AudioFormat::kFrameSamples - frameFill);
        std::memcpy(frame + frameFill, samples, take * sizeof(std::int16_t));
        frameFill += take;
        samples += take;
        count -= take;
        if (frameFill == AudioFormat::kFrameSamples) {
            processFrame();
            frameFill = 0;
        }
    }
}

void AudioInfo::processFrame()
{
    zembrica->echoCancellers.capture(frame, processed_);

    level = GetMaxWaveIn(frame);

    if (monitor) {
        if (audiooutput *out = zembrica->audioOutput[1])
            out->writeFrame(reinterpret_cast<const char *>(frame), AudioFormat::kFrameBytes);
    }

    const int ownId = zembrica->ownUserId;
    if (ownId != -1) {
        if (CAudioBuffer *ring = zembrica->speakerRings.ring(ownId))
            ring->Write(reinterpret_cast<const char *>(processed_), AudioFormat::kFrameBytes);
    }

    sendFrame(processed_);
}

void AudioInfo::sendFrame(const std::int16_t *processed)
{
    if (sender_) {
        sender_(processed, opusScratch);
        return;
    }
    zembrica->sendMicrophoneFrame(processed, opusScratch);
}

// ---------------------------------------------------------------------------

auidoinput::auidoinput(QObject *parent)
    : QObject(parent), m_device(QAudioDeviceInfo::defaultInputDevice())
{
}

auidoinput::~auidoinput()
{
    if (m_audioInput)
        m_audioInput->stop();
    if (m_audioInfo)
        m_audioInfo->stop();
}

int auidoinput::initializeAudio()
{
    bool usable = true;
    m_format = PcmConverter::deviceFormat(m_device, PcmConverter::conferenceFormat(), &usable);
    errorText_ = usable ? QString() : QStringLiteral("麦克风不支持可用的音频格式，无法采集声音");
    if (m_audioInfo) {
        m_audioInfo->stop();
        m_audioInfo->deleteLater();
    }
    m_audioInfo = new AudioInfo(m_format, this);
    return createAudioInput();
}

int auidoinput::createAudioInput()
{
    if (m_audioInput) {
        m_audioInput->stop();
        m_audioInput->deleteLater();
        m_audioInput = nullptr;
    }
    if (m_device.isNull() || !errorText_.isEmpty() || !m_audioInfo)
        return 0;
    m_audioInput = new QAudioInput(m_device, m_format, this);
    m_audioInput->setNotifyInterval(100);
    // Without a buffer size the sound server hands over audio in chunks of
    // up to two seconds: the voice would leave that late.
    m_audioInput->setBufferSize(AudioFormat::kFrameBytes * 2 * std::max(1, m_format.bytesForDuration(1000) / 32000));
    m_audioInfo->start();
    m_audioInput->start(m_audioInfo);
    if (m_audioInput->state() == QAudio::ActiveState || m_audioInput->state() == QAudio::IdleState) {
        qDebug() << "麦克风已成功打开";
        return 1;
    }
    qDebug() << "麦克风未能打开，状态：" << m_audioInput->state();
    return 0;
}
