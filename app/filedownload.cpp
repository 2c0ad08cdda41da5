#include "filedownload.h"

#include "gbktext.h"

#include <QFile>

#include <algorithm>

bool FileDownload::start(const QString &path, const QByteArray &requestedName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The download appends to the file: whatever it held before goes first.
    QFile file(path);
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    downloading_ = ok;
    localPath_ = ok ? path : QString();
    requestedName_ = ok ? requestedName : QByteArray();
    progressText_.clear();
    return ok;
}

void FileDownload::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloading_ = false;
}

bool FileDownload::isDownloading() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return downloading_;
}

QString FileDownload::fileName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return GbkText::toUnicode(requestedName_);
}

QString FileDownload::progressText() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return progressText_;
}

bool FileDownload::belongsToRunning(const QByteArray &headName)
{
    if (!downloading_ || localPath_.isEmpty())
        return false;
    if (draining_ && listBegins_ >= drainUntil_)
        draining_ = false;
    // Another file's data: an earlier download's.
    if (!headName.isEmpty() && headName != requestedName_)
        return false;
    // The cancelled download's data, until the server has shown it stopped.
    if (draining_ && (headName.isEmpty() || headName == drainingName_))
        return false;
    return true;
}

FileDownload::Step FileDownload::append(const QByteArray &headName, std::int64_t announcedSize, const char *data,
                                        std::int64_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Step step;
    if (announcedSize < 0 || !belongsToRunning(headName))
        return step;
    QFile file(localPath_);
    if (!file.open(QIODevice::Append))
        return step;
    if (file.size() > announcedSize) {
        // More has arrived than the file is said to hold: it cannot be
        // completed, a failure like any other.
        file.close();
        dropPartialLocked();
        step.failed = true;
        return step;
    }
    const qint64 room = announcedSize - file.size();
    const qint64 count = std::min<qint64>(room, std::max<std::int64_t>(0, size));
    if (count > 0)
        file.write(data, count);
    const qint64 written = file.size();
    file.close();
    // An empty file is whole as soon as the server says so.
    const double percent = announcedSize > 0 ? written * 100.0 / announcedSize : 100.0;
    progressText_ = QString::number(percent, 'f', 2) + QLatin1Char('%');
    step.progressText = progressText_;
    if (written == announcedSize) {
        downloading_ = false;
        step.completedPath = localPath_;
    }
    return step;
}

void FileDownload::dropPartialLocked()
{
    QFile::remove(localPath_);
    downloading_ = false;
}

bool FileDownload::fail(const QByteArray &headName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!belongsToRunning(headName))
        return false;
    // Only the partial file of the running download is ours to remove.
    dropPartialLocked();
    return true;
}

bool FileDownload::abort()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the partial file of the running download is ours to remove.
    if (!downloading_ || localPath_.isEmpty())
        return false;
    dropPartialLocked();
    return true;
}

bool FileDownload::cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!downloading_ || localPath_.isEmpty())
        return false;
    dropPartialLocked();
    // The list request went out after the cancel: its answer, or a later
    // one, marks the end of this download's data.
    draining_ = true;
    drainingName_ = requestedName_;
    drainUntil_ = listRequests_;
    return true;
}

void FileDownload::listRequested()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++listRequests_;
}

void FileDownload::listBegun()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A list nobody asked for answers no request.
    if (listBegins_ < listRequests_)
        ++listBegins_;
}

void FileDownload::connectionStarted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    listRequests_ = 0;
    listBegins_ = 0;
    draining_ = false;
}
