#include "audiothread.h"

#include "threadhandoff.h"

struct AudioThread::Task {
    const std::function<void()> *fn;
    bool done = false;
};

// An event loop that marks its end for ThreadSanitizer, which does not see
// the hand-over inside QThread::wait.
class AudioThread::Loop : public QThread
{
protected:
    void run() override
    {
        exec();
        ThreadHandoff::release(this);
    }
};

AudioThread::AudioThread() : thread_(std::make_unique<Loop>()), context_(std::make_unique<QObject>())
{
    thread_->setObjectName(QStringLiteral("audio"));
    context_->moveToThread(thread_.get());
}

AudioThread::~AudioThread()
{
    stop();
    // The context belongs to the ended thread; nothing is queued for it.
    context_.reset();
}

bool AudioThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool AudioThread::isCurrentThread() const
{
    return QThread::currentThread() == thread_.get();
}

void AudioThread::call(const std::function<void()> &fn)
{
    if (isCurrentThread()) {
        fn();
        return;
    }
    Task task{&fn};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
            thread_->start();
            running_ = true;
        }
        queue_.push_back(&task);
    }
    // The wake-up carries no data: the task goes through our own queue, so
    // what the caller did before happens before it runs.
    ThreadHandoff::queue([this] {
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                ThreadHandoff::acquire();
                runQueued();
            },
            Qt::QueuedConnection);
    });
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&task] { return task.done; });
}

void AudioThread::runQueued()
{
    for (;;) {
        Task *task = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                return;
            task = queue_.front();
            queue_.pop_front();
        }
        (*task->fn)();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task->done = true;
        }
        done_.notify_all();
    }
}

void AudioThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        running_ = false;
    }
    thread_->quit();
    thread_->wait();
    ThreadHandoff::acquire(thread_.get());
}
