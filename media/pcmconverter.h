#pragma once

// Converts between the conference format (16 kHz mono signed 16-bit) and a
// device format that differs from it: any rate (linear interpolation), any
// channel count (mixed down / copied), 8-bit unsigned, 16/32-bit signed or
// 32-bit float samples, little-endian. Anything else is not supported and
// the device is refused.

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>

#include <cstdint>
#include <vector>

class PcmConverter
{
public:
    static QAudioFormat conferenceFormat();
    static bool isConferenceFormat(const QAudioFormat &format);
    static bool isSupported(const QAudioFormat &format);

    // The format to open a device with: the wanted one when the device takes
    // it, else the device's nearest (logged once). *usable is false when that
    // nearest format cannot be converted.
    static QAudioFormat deviceFormat(const QAudioDeviceInfo &device, const QAudioFormat &wanted, bool *usable);

    explicit PcmConverter(const QAudioFormat &deviceFormat = conferenceFormat());

    // Device bytes to conference samples (appended to out). Partial sample
    // frames are kept for the next call.
    void toConference(const char *data, int len, std::vector<std::int16_t> &out);
    // Conference samples to device bytes.
    QByteArray fromConference(const std::int16_t *samples, int count);

private:
    float readSample(const char *p) const;
    void writeSample(char *p, float value) const;

    QAudioFormat format_;
    int bytesPerSample_ = 2;
    int channels_ = 1;
    int rate_ = 16000;
    QByteArray pending_;  // an incomplete device frame
    // Resampler state for each direction: the position between the last two
    // input samples and the last input sample.
    double inPosition_ = 0.0;
    float inLast_ = 0.0f;
    double outPosition_ = 0.0;
    float outLast_ = 0.0f;
};
