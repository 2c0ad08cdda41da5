/*
 * Runs uploads one at a time on a worker thread that the first start creates and that sleeps on
 * wake_ between jobs. start leaves the path and room under mutex_; run copies them, releases the
 * lock and works through FileUpload::run, whose hooks lead back to the session. hasJob_ marks a
 * job waiting, busy_ one taken. wake_ serves both directions: a job or the quit for the worker,
 * the end of a job for cancelAndWait.
 */
#include "fileuploader.h"

#include "zembrica.h"

#include <cstdio>
#include <system_error>

FileUploader::FileUploader(Zembrica &session)
    : session_(session)
{
}

FileUploader::~FileUploader()
{
    stop();
}

FileUploader::Start FileUploader::start(const QString &path, const QByteArray &gbkRoomName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_ || hasJob_)
        return Start::Busy;
    // Neither flag is ever reset: after stop, or one failed thread creation, each later start is
    // refused.
    if (quit_ || threadFailed_)
        return Start::NoThread;
    if (!thread_.joinable()) {
        try {
            // The new thread first locks mutex_, so it cannot look for a job before the fields
            // below are filled.
            thread_ = std::thread(&FileUploader::run, this);
        } catch (const std::system_error &error) {
            std::fprintf(stderr, "upload thread not started: %s\n", error.what());
            threadFailed_ = true;
            return Start::NoThread;
        }
    }
    path_ = path;
    roomName_ = gbkRoomName;
    hasJob_ = true;
    // Set here and not in run, so a cancel that comes before the worker takes the job is kept.
    uploading_ = true;
    wake_.notify_all();
    return Start::Started;
}

void FileUploader::cancel()
{
    // The upload sees it before it sends its next chunk.
    uploading_ = false;
}

bool FileUploader::isUploading() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ || hasJob_;
}

FileUploader::Shown FileUploader::shown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ ? shown_ : Shown();
}

void FileUploader::setChunkPause(std::function<void()> pause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pause_ = std::move(pause);
}

void FileUploader::show(const QString &name, const QString &progress)
{
    {
        // Held only for this assignment; the session is called without mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        shown_ = {name, progress};
    }
    // Whichever file store dialog is current shows it; none may be open.
    session_.dialogReceivers().fileShareDialog.queue<FileUploadView>(
        [name, progress](FileUploadView &view) { view.showUpload(name, progress); });
}

void FileUploader::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The flags are checked before sleeping, so a notify sent while the worker was busy is not
        // lost. quit_ wins over a waiting job.
        wake_.wait(lock, [this] { return quit_ || hasJob_; });
        if (quit_)
            return;
        hasJob_ = false;
        // Both flags change under one lock, so isUploading sees no gap between waiting and
        // running.
        busy_ = true;
        const QString path = path_;
        const QByteArray roomName = roomName_;
        const std::function<void()> pause = pause_;
        lock.unlock();

        FileUpload::Hooks hooks;
        hooks.send = [this](const char *payload, int length, int type) { session_.SendDataType(payload, length, type); };
        hooks.pause = pause ? pause : [this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Sending only queues: on a slow network the upload waits here
            // until the connection has written most of what it was given.
            constexpr std::size_t kBacklogBytes = 1024 * 1024;
            // With chunks of 100,000 bytes, about ten can be queued before this waits. A cancel or
            // a lost connection ends the wait, which might otherwise last forever.
            while (uploading_ && session_.connected() && session_.sendBacklogBytes() > kBacklogBytes)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        hooks.show = [this](const QString &name, const QString &progress) { show(name, progress); };
        hooks.notice = [this](const QString &notice) { session_.ShowMessage(notice); };
        FileUpload::run(path, roomName, uploading_, hooks);

        lock.lock();
        uploading_ = false;
        busy_ = false;
        shown_ = Shown();
        wake_.notify_all();
    }
}

void FileUploader::cancelAndWait(std::chrono::milliseconds grace)
{
    std::unique_lock<std::mutex> lock(mutex_);
    hasJob_ = false; // one not yet begun never begins
    uploading_ = false;
    // Waiting releases mutex_, which run needs to clear busy_. With no upload running this returns
    // at once; after a timeout the thread simply goes on.
    if (!wake_.wait_for(lock, grace, [this] { return !busy_; }))
        std::fprintf(stderr, "upload still telling the server of its cancel at shutdown\n");
}

void FileUploader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        hasJob_ = false;
        uploading_ = false;
    }
    wake_.notify_all();
    // The destructor calls stop again; by then a joined thread is no longer joinable. A thread
    // cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}
