#pragma once

// Silent audio devices that keep count: how many capture and playback
// streams are open now, whether anything was written to a playback stream
// after it was closed, and whether a stream was written from a thread other
// than the one that opened it (the devices' audio thread). The log outlives the streams (the test holds
// it), so a late write is counted instead of touching freed memory.

#include "audiodevices.h"

#include <QIODevice>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CountingAudioDevices : public SilentAudioDevices
{
public:
    struct Log {
        std::atomic<int> openInputs{0};
        std::atomic<int> openOutputs{0};
        std::atomic<int> framesPlayed{0};
        std::atomic<int> writesAfterClose{0};
        std::atomic<int> writesOffOpeningThread{0};
    };

    explicit CountingAudioDevices(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    std::unique_ptr<AudioCaptureStream> openInput(const QAudioFormat &, int) override
    {
        return std::make_unique<Capture>(log_);
    }
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &, int bufferBytes) override
    {
        auto device = std::make_shared<Sink>(log_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sinks_.push_back(device);
        }
        return std::make_unique<Playback>(log_, device, bufferBytes);
    }

private:
    class Capture : public AudioCaptureStream
    {
    public:
        explicit Capture(std::shared_ptr<Log> log) : log_(std::move(log)) { ++log_->openInputs; }
        ~Capture() override { --log_->openInputs; }
        bool start(QIODevice *sink) override { return sink != nullptr; }
        void stop() override {}
        QString stateText() const override { return QStringLiteral("counting"); }

    private:
        std::shared_ptr<Log> log_;
    };

    class Sink : public QIODevice
    {
    public:
        explicit Sink(std::shared_ptr<Log> log) : log_(std::move(log)) { open(QIODevice::WriteOnly); }
        std::atomic<bool> closedStream{false};

    protected:
        qint64 readData(char *, qint64) override { return 0; }
        qint64 writeData(const char *, qint64 len) override
        {
            if (std::this_thread::get_id() != openingThread_)
                ++log_->writesOffOpeningThread;
            if (closedStream)
                ++log_->writesAfterClose;
            else
                ++log_->framesPlayed;
            return len;
        }

    private:
        std::shared_ptr<Log> log_;
        std::thread::id openingThread_ = std::this_thread::get_id();
    };

    class Playback : public AudioPlaybackStream
    {
    public:
        Playback(std::shared_ptr<Log> log, std::shared_ptr<Sink> sink, int bufferBytes)
            : log_(std::move(log)), sink_(std::move(sink)), bufferBytes_(bufferBytes)
        {
            ++log_->openOutputs;
        }
        ~Playback() override
        {
            sink_->closedStream = true;
            --log_->openOutputs;
        }
        QIODevice *start() override { return sink_.get(); }
        void stop() override {}
        int bufferSize() const override { return bufferBytes_; }
        int bytesFree() const override { return bufferBytes_; }

    private:
        std::shared_ptr<Log> log_;
        std::shared_ptr<Sink> sink_;
        int bufferBytes_;
    };

    std::shared_ptr<Log> log_;
    std::mutex mutex_;
    // Kept past their streams, for late writes to land on.
    std::vector<std::shared_ptr<Sink>> sinks_;
};
