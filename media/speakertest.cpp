#include "speakertest.h"

#include "audiobuffer.h"
#include "audiooutput.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstring>

SpeakerTest::SpeakerTest(AudioDevices &devices)
    : devices_(devices)
{
}

SpeakerTest::~SpeakerTest()
{
    stop();
}

int SpeakerTest::stepCount(qint64 fileBytes)
{
    if (fileBytes < kTailBytes)
        return 0;
    return static_cast<int>((fileBytes - kTailBytes) / kStepBytes) + 1;
}

void SpeakerTest::Turn8kTo16k(const std::int16_t *in, std::int16_t *out)
{
    for (int i = 0; i < kStepBytes / 2; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

void SpeakerTest::start(const QString &path, Progress progress, Finished finished)
{
    stop();
    // A fresh output for every test, made here on the GUI thread.
    output_ = std::make_unique<audiooutput>(devices_);
    output_->initializeAudio();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    running_ = true;
    thread_ = std::thread(&SpeakerTest::run, this, path, std::move(progress), std::move(finished));
}

void SpeakerTest::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    join();
}

void SpeakerTest::join()
{
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    output_.reset();
}

bool SpeakerTest::sleepUnlessStopped(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void SpeakerTest::run(QString path, Progress progress, Finished finished)
{
    QByteArray content;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    const int steps = stepCount(content.size());

    bool stopped = false;
    CAudioDelay pacer(CAudioDelay::XTickCount, [this, &stopped](int milliseconds) {
        stopped = stopped || !sleepUnlessStopped(milliseconds);
    });
    std::int16_t source[kStepBytes / 2];
    std::int16_t frame[kStepBytes];
    for (int step = 0; step < steps && !stopped;) {
        // A period the worker fell behind in is skipped, as the speech is paced.
        if (pacer.Delay(kPeriodMs))
            continue;
        if (stopped)
            break;
        std::memcpy(source, content.constData() + kHeaderBytes + step * kStepBytes, sizeof(source));
        Turn8kTo16k(source, frame);
        // Without a device the test still paces and shows its levels.
        output_->writeFrame(reinterpret_cast<const char *>(frame), sizeof(frame));
        if (progress)
            progress(AudioFormat::peakLevel(frame));
        ++step;
    }
    running_ = false;
    if (finished)
        finished();
}
