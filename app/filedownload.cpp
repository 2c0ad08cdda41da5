#include "filedownload.h"

#include <QFile>

#include <algorithm>

bool FileDownload::start(const QString &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The download appends to the file: whatever it held before goes first.
    QFile file(path);
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    downloading_ = ok;
    localPath_ = ok ? path : QString();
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

QString FileDownload::progressText() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return progressText_;
}

FileDownload::Step FileDownload::append(std::int64_t announcedSize, const char *data, std::int64_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Step step;
    if (!downloading_ || localPath_.isEmpty() || announcedSize <= 0)
        return step; // nothing running, or no size to complete or show progress against
    QFile file(localPath_);
    if (!file.open(QIODevice::Append))
        return step;
    const qint64 room = std::max<qint64>(0, announcedSize - file.size());
    const qint64 count = std::min<qint64>(room, std::max<std::int64_t>(0, size));
    if (count > 0)
        file.write(data, count);
    const qint64 written = file.size();
    file.close();
    progressText_ = QString::number(written * 100.0 / announcedSize, 'f', 2) + QLatin1Char('%');
    step.progressText = progressText_;
    if (written == announcedSize) {
        downloading_ = false;
        step.completedPath = localPath_;
    }
    return step;
}

void FileDownload::abort()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the partial file of the running download is ours to remove.
    if (downloading_ && !localPath_.isEmpty()) {
        QFile::remove(localPath_);
        downloading_ = false;
    }
}
