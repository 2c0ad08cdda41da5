#include "messagesound.h"

#include "audiobuffer.h"
#include "audiooutput.h"

#include <QFile>

#include <chrono>

MessageSound::MessageSound(AudioDevices &devices, QObject *parent)
    : QObject(parent), devices_(devices)
{
}

MessageSound::~MessageSound()
{
    close();
}

void MessageSound::close()
{
    stop();
    // Closed here, on the thread that opened it.
    output_.reset();
}

void MessageSound::Turn8kTo16k(const std::int16_t *in, std::int16_t *out)
{
    for (int i = 0; i < kBlockBytes / 2; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

bool MessageSound::hasSound(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() >= kHeaderBytes + kBlockBytes;
}

bool MessageSound::play(const QString &path, BlockPlayed blockPlayed)
{
    joinFinished();
    if (playing_)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A longer file plays its beginning.
    const QByteArray content = file.read(kMaxFileBytes);
    // A trailing part shorter than a block is not played.
    const int blocks = (content.size() - kHeaderBytes) / kBlockBytes;
    if (content.size() < kHeaderBytes || blocks <= 0)
        return false;
    if (!output_) {
        // Kept for the next sound: the last blocks drain while it stays open.
        // A second of room: a sound server that takes a few hundred
        // milliseconds to start playing loses none of the first blocks.
        output_ = std::make_unique<audiooutput>(devices_);
        output_->initializeSpeech(kOutputBufferBytes);
    }
    if (!output_->isOpen())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    blocksWritten_ = 0;
    playing_ = true;
    thread_ = std::thread(&MessageSound::run, this, content.mid(kHeaderBytes, blocks * kBlockBytes),
                          std::move(blockPlayed));
    return true;
}

void MessageSound::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    playing_ = false;
}

void MessageSound::joinFinished()
{
    if (!playing_ && thread_.joinable())
        thread_.join();
}

bool MessageSound::sleepUnlessStopped(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void MessageSound::run(QByteArray samples, BlockPlayed blockPlayed)
{
    bool stopped = false;
    CAudioDelay pacer(CAudioDelay::XTickCount, [this, &stopped](int milliseconds) {
        stopped = stopped || !sleepUnlessStopped(milliseconds);
    });
    std::int16_t block16k[kBlockBytes];
    for (int offset = 0; offset + kBlockBytes <= samples.size() && !stopped; offset += kBlockBytes) {
        while (pacer.Delay(kPeriodMs) && !stopped) {
        }
        if (stopped)
            break;
        Turn8kTo16k(reinterpret_cast<const std::int16_t *>(samples.constData() + offset), block16k);
        if (output_->writeFrame(reinterpret_cast<const char *>(block16k), sizeof(block16k)) > 0)
            ++blocksWritten_;
        if (blockPlayed)
            blockPlayed(AudioFormat::peakLevel(block16k));
    }
    playing_ = false;
    // The thread is joined on the GUI thread, once this object still exists.
    QMetaObject::invokeMethod(this, [this] {
        joinFinished();
        emit finished();
    }, Qt::QueuedConnection);
}
