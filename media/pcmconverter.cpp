/*
 * Converts sound as a stream between the conference format and a device's own format.
 * deviceFormat() picks the format and reports whether it can be converted; a converter is built
 * for one such format. Both directions work on floats scaled to the 16-bit range and interpolate
 * between neighbouring input samples. The position and the last sample carry over between calls,
 * so consecutive chunks join smoothly, and one object should serve one continuous stream.
 */
#include "pcmconverter.h"

#include "webrtclegacy.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

QAudioFormat PcmConverter::conferenceFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

bool PcmConverter::isConferenceFormat(const QAudioFormat &format)
{
    return format.sampleRate() == 16000 && format.channelCount() == 1 && format.sampleSize() == 16
           && format.sampleType() == QAudioFormat::SignedInt && format.byteOrder() == QAudioFormat::LittleEndian;
}

bool PcmConverter::isSupported(const QAudioFormat &format)
{
    if (!format.isValid() || format.byteOrder() != QAudioFormat::LittleEndian)
        return false;
    if (format.channelCount() < 1 || format.channelCount() > 32 || format.sampleRate() < 4000
        || format.sampleRate() > 384000)
        return false;
    switch (format.sampleType()) {
    case QAudioFormat::UnSignedInt:
        return format.sampleSize() == 8;
    case QAudioFormat::SignedInt:
        return format.sampleSize() == 16 || format.sampleSize() == 32;
    case QAudioFormat::Float:
        return format.sampleSize() == 32;
    default:
        return false;
    }
}

QAudioFormat PcmConverter::deviceFormat(const QAudioDeviceInfo &device, const QAudioFormat &wanted, bool *usable)
{
    *usable = true;
    // A null device cannot be asked, so the wanted format is returned and *usable stays true.
    if (device.isNull() || device.isFormatSupported(wanted))
        return wanted;
    qWarning() << "Default format not supported - trying to use nearest";
    const QAudioFormat nearest = device.nearestFormat(wanted);
    if (!isSupported(nearest)) {
        *usable = false;
        qWarning() << "audio format unusable:" << nearest;
    }
    return nearest;
}

PcmConverter::PcmConverter(const QAudioFormat &deviceFormat)
    : format_(deviceFormat)
{
    // An unsupported format leaves these three fields at their defaults of 16 bits, mono and 16
    // kHz, so the later divisions never see zero.
    if (isSupported(deviceFormat)) {
        bytesPerSample_ = deviceFormat.sampleSize() / 8;
        channels_ = deviceFormat.channelCount();
        rate_ = deviceFormat.sampleRate();
    }
}

float PcmConverter::readSample(const char *p) const
{
    // Samples are brought to the 16-bit range: 8-bit values 0, 128 and 255 become -32768, 0 and
    // 32512, and float 0.5 becomes 16384. memcpy is used because p need not be aligned.
    switch (format_.sampleType()) {
    case QAudioFormat::UnSignedInt:
        return (static_cast<float>(static_cast<std::uint8_t>(*p)) - 128.0f) * 256.0f;
    case QAudioFormat::Float: {
        float f;
        std::memcpy(&f, p, 4);
        return f * 32768.0f;
    }
    default:
        if (bytesPerSample_ == 4) {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v) / 65536.0f;
        } else {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
    }
}

void PcmConverter::writeSample(char *p, float value) const
{
    // Clamping has to come before the integer casts, which could overflow otherwise. At the top,
    // 32767 becomes 127 + 128 = 255 in 8 bits, and 32767 * 65536 = 2147418112 in 32 bits, which
    // still fits.
    const float s = std::clamp(value, -32768.0f, 32767.0f);
    switch (format_.sampleType()) {
    case QAudioFormat::UnSignedInt:
        *p = static_cast<char>(static_cast<std::uint8_t>(static_cast<int>(s / 256.0f) + 128));
        break;
    case QAudioFormat::Float: {
        const float f = s / 32768.0f;
        std::memcpy(p, &f, 4);
        break;
    }
    default:
        if (bytesPerSample_ == 4) {
            const std::int32_t v = static_cast<std::int32_t>(s) * 65536;
            std::memcpy(p, &v, 4);
        } else {
            const std::int16_t v = static_cast<std::int16_t>(s);
            std::memcpy(p, &v, 2);
        }
    }
}

void PcmConverter::toConference(const char *data, int len, std::vector<std::int16_t> &out)
{
    if (!data || len <= 0)
        return;
    const int frameBytes = bytesPerSample_ * channels_;
    // In 16-bit stereo a frame is 4 bytes: 10 bytes give 2 frames, and the last 2 bytes wait for
    // the next call.
    pending_.append(data, len);
    const int frames = pending_.size() / frameBytes;
    // At 48000 Hz the step is 3, so one output comes from every third input; at 8000 Hz it is 0.5,
    // giving two outputs per input after the first.
    const double step = static_cast<double>(rate_) / 16000.0; // input samples per output sample
    for (int i = 0; i < frames; ++i) {
        const char *frame = pending_.constData() + i * frameBytes;
        float sum = 0.0f;
        for (int c = 0; c < channels_; ++c)
            sum += readSample(frame + c * bytesPerSample_);
        const float current = sum / static_cast<float>(channels_);
        // Emit every output sample that falls between the previous input
        // sample (position 0) and this one (position 1).
        while (inPosition_ <= 1.0) {
            const float t = static_cast<float>(inPosition_);
            out.push_back(clampToSample(inLast_ + (current - inLast_) * t));
            inPosition_ += step;
        }
        // The current sample becomes position 0 for the next one. With a step of 3 the position
        // runs 3, 2, 1, and the next output is due at 1.
        inPosition_ -= 1.0;
        inLast_ = current;
    }
    pending_.remove(0, frames * frameBytes);
}

QByteArray PcmConverter::fromConference(const std::int16_t *samples, int count)
{
    QByteArray result;
    if (!samples || count <= 0)
        return result;
    const int frameBytes = bytesPerSample_ * channels_;
    const double step = 16000.0 / static_cast<double>(rate_); // input samples per output sample
    // This is only an estimate to avoid regrowing, as append() extends the result when needed. For
    // 48000 Hz, 960 samples reserve about 2882 frames.
    result.reserve(static_cast<int>(count / step + 2) * frameBytes);
    std::vector<char> frame(static_cast<std::size_t>(frameBytes));
    for (int i = 0; i < count; ++i) {
        const float current = samples[i];
        while (outPosition_ <= 1.0) {
            const float t = static_cast<float>(outPosition_);
            const float value = outLast_ + (current - outLast_) * t;
            for (int c = 0; c < channels_; ++c)
                writeSample(frame.data() + c * bytesPerSample_, value);
            result.append(frame.data(), frameBytes);
            outPosition_ += step;
        }
        outPosition_ -= 1.0;
        outLast_ = current;
    }
    return result;
}
