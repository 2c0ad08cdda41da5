/*
 * Keeps each room's shared files in a folder of its own under one root and answers the requests to
 * list, upload, remove and download them with ready-built frames. Uploads are written on the
 * caller's thread, while each download runs on a thread of its own that sends the file in paced
 * chunks. mutex_ guards the root and the tables of uploads and downloads, both keyed by
 * connection; every download has a second mutex for its cancel flag. configure() comes first,
 * since without a root no file name is accepted.
 */
#include "filestore.h"

#include "gbktext.h"
#include "offeredfilename.h"
#include "wire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// In uploads and downloads the file's bytes follow directly behind a head of this size.
constexpr int kHeadSize = static_cast<int>(sizeof(CFileShareDataPacketHead));
constexpr qint64 kChunkSize = 100000;

// Callers first check that the payload holds at least kHeadSize bytes.
CFileShareDataPacketHead headOf(const QByteArray &payload)
{
    return Wire::readRecord<CFileShareDataPacketHead>(payload.constData(), payload.size());
}

SimFileStore::Frame headFrame(int type, const CFileShareDataPacketHead &head)
{
    return Wire::buildFrame(static_cast<std::uint8_t>(type), head);
}

} // namespace

SimFileStore::SimFileStore() = default;

SimFileStore::~SimFileStore()
{
    // The threads are joined here, before the members go, because they may still be reading from
    // the temporary folder. The table is emptied under the lock and the joins happen outside it.
    std::map<int, std::shared_ptr<Download>> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running.swap(downloads_);
    }
    for (auto &download : running)
        stop(*download.second);
}

// Once this returns, the download sends nothing more. It may wait for a send in progress, and it
// must not run on the download's own thread, which cannot join itself.
void SimFileStore::stop(Download &download)
{
    {
        // The flag is set under the mutex the pause waits with, so the wake-up cannot fall between
        // the thread's test and its sleep.
        std::lock_guard<std::mutex> lock(download.mutex);
        download.cancelled = true;
        download.wake.notify_all();
    }
    if (download.thread.joinable())
        download.thread.join();
}

bool SimFileStore::configure(const QString &root, int downloadPauseMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadPauseMs_ = std::max(0, downloadPauseMs);
    if (root.isEmpty()) {
        // With no root given, files live in a temporary folder that is deleted together with this
        // object.
        temporary_ = std::make_unique<QTemporaryDir>();
        if (!temporary_->isValid())
            return false;
        root_ = temporary_->path();
        return true;
    }
    // Made absolute so that a later change of the working folder does not move the store.
    root_ = QDir(root).absolutePath();
    return QDir().mkpath(root_);
}

QString SimFileStore::root() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return root_;
}

// Reads root_ without locking: the caller holds mutex_, which is not recursive.
QString SimFileStore::roomFolder(int roomId) const
{
    return root_ + QStringLiteral("/room%1").arg(roomId);
}

// An empty result means the room or the name is refused, and callers must test for it. Called with
// mutex_ held.
QString SimFileStore::filePath(int roomId, const QByteArray &gbkName) const
{
    const QString name = GbkText::toUnicode(gbkName);
    // Only a plain name: no folder, no "..", nothing hidden.
    if (roomId <= 0 || name.isEmpty() || OfferedFileName::baseName(name) != name || root_.isEmpty())
        return QString();
    return roomFolder(roomId) + QLatin1Char('/') + name;
}

// Status 0 opens the list, status 1 carries one file and status 2 closes it: three files make five
// frames, and a room id of 0 or less gives just the first and last.
std::vector<SimFileStore::Frame> SimFileStore::list(int roomId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Frame> frames;
    CFileShareDataPacketHead begin;
    begin.status = 0;
    frames.push_back(headFrame(Wire::FileList, begin));
    if (roomId > 0) {
        const QFileInfoList files =
            QDir(roomFolder(roomId)).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &file : files) {
            const QByteArray gbkName = GbkText::fromUnicode(file.fileName());
            // The limit counts GBK bytes, so a name of 50 Chinese characters is already left out,
            // as is a file whose size does not fit the 32-bit field.
            if (gbkName.size() >= 100 || file.size() > 0x7FFFFFFF)
                continue;
            CFileShareDataPacketHead entry;
            GbkText::writeFieldBytes(entry.fileName, sizeof(entry.fileName) - 1, gbkName);
            GbkText::writeField(entry.text2, sizeof(entry.text2) - 1,
                                file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            entry.fileSize = static_cast<std::int32_t>(file.size());
            entry.status = 1;
            frames.push_back(headFrame(Wire::FileList, entry));
        }
    }
    CFileShareDataPacketHead end;
    end.status = 2;
    frames.push_back(headFrame(Wire::FileList, end));
    return frames;
}

void SimFileStore::upload(int connection, int roomId, bool chairman, const QByteArray &payload)
{
    // Refused uploads are dropped without an answer, here and below.
    if (!chairman || payload.size() < kHeadSize)
        return;
    const CFileShareDataPacketHead head = headOf(payload);
    const QByteArray gbkName = GbkText::readField(head.fileName, sizeof(head.fileName));
    std::lock_guard<std::mutex> lock(mutex_);
    const QString path = filePath(roomId, gbkName);
    if (path.isEmpty())
        return;
    if (head.status == 0) {
        // A new upload: the file starts empty.
        QDir().mkpath(roomFolder(roomId));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            uploads_[connection] = path;
        return;
    }
    // Data counts only for the file this connection itself began; a chunk naming another file is
    // ignored.
    const auto running = uploads_.find(connection);
    if (head.status != 1 || running == uploads_.end() || running->second != path)
        return;
    QFile file(path);
    const qint64 length = payload.size() - kHeadSize;
    // A chunk that would take the file past 2147483647 bytes is dropped whole, which keeps the
    // size within what list() and download() accept.
    if (!file.open(QIODevice::Append) || file.size() + length > 0x7FFFFFFF)
        return;
    file.write(payload.constData() + kHeadSize, length);
}

void SimFileStore::remove(int roomId, bool chairman, const QByteArray &payload)
{
    if (!chairman || payload.size() < kHeadSize)
        return;
    const CFileShareDataPacketHead head = headOf(payload);
    std::lock_guard<std::mutex> lock(mutex_);
    const QString path = filePath(roomId, GbkText::readField(head.fileName, sizeof(head.fileName)));
    if (path.isEmpty())
        return;
    // Uploads of this file are forgotten on every connection; otherwise the next chunk, opened for
    // appending, would create the file again with just its tail.
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        if (it->second == path)
            it = uploads_.erase(it);
        else
            ++it;
    }
    QFile::remove(path);
}

void SimFileStore::cancelDownload(int connection)
{
    std::shared_ptr<Download> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = downloads_.find(connection);
        if (found == downloads_.end())
            return;
        // Taken out of the table under the lock but stopped after it: the join may last as long as
        // a send, and other connections need mutex_ meanwhile.
        running = found->second;
        downloads_.erase(found);
    }
    stop(*running);
}

// send is copied into the thread, so what it refers to must live until the download is stopped.
// Requests of one connection must come one after another.
void SimFileStore::download(int connection, int roomId, const QByteArray &payload, Sender send)
{
    if (payload.size() < kHeadSize)
        return;
    // One download per connection: a new request ends the last one.
    cancelDownload(connection);
    const CFileShareDataPacketHead request = headOf(payload);
    const QByteArray gbkName = GbkText::readField(request.fileName, sizeof(request.fileName));
    // Shared because a QFile can be neither copied nor moved into the thread's function.
    auto file = std::make_shared<QFile>();
    auto running = std::make_shared<Download>();
    int pauseMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QString path = filePath(roomId, gbkName);
        file->setFileName(path);
        if (path.isEmpty() || !file->open(QIODevice::ReadOnly) || file->size() > 0x7FFFFFFF) {
            // Status 0 with the requested name reports the failure. This send runs with mutex_
            // held, so it must not call back into the store.
            CFileShareDataPacketHead failed;
            GbkText::writeFieldBytes(failed.fileName, sizeof(failed.fileName) - 1, gbkName);
            failed.status = 0;
            send(headFrame(Wire::FileDownload, failed));
            return;
        }
        pauseMs = downloadPauseMs_;
    }
    // The thread holds the download by a plain pointer: the store keeps it
    // until it has joined the thread.
    Download *self = running.get();
    running->thread = std::thread([file, self, send, gbkName, pauseMs] {
        CFileShareDataPacketHead head;
        GbkText::writeFieldBytes(head.fileName, sizeof(head.fileName) - 1, gbkName);
        head.fileSize = static_cast<std::int32_t>(file->size());
        head.status = 1;
        // The size is fixed at the start; bytes added to the file later are not sent.
        const qint64 size = file->size();
        qint64 offset = 0;
        // The body runs at least once, so an empty file still yields one frame, a bare head with
        // size 0. A file of 250000 bytes goes out as 100000, 100000 and 50000; each frame repeats
        // the total size, and no closing frame follows.
        do {
            const QByteArray chunk = file->read(std::min(kChunkSize, size - offset));
            QByteArray message(reinterpret_cast<const char *>(&head), kHeadSize);
            message += chunk;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                if (self->cancelled)
                    return;
            }
            send(Wire::buildFrame(Wire::FileDownload, message.constData(), static_cast<std::size_t>(message.size())));
            offset += chunk.size();
            // An empty read ends the loop too, or a file that had become shorter would keep it
            // running for ever.
            if (chunk.isEmpty() || offset >= size)
                break;
            std::unique_lock<std::mutex> lock(self->mutex);
            // A cancel cuts the pause short, and the test at the top of the loop then ends the
            // thread before another frame.
            self->wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [self] { return self->cancelled; });
        } while (true);
    });
    // The thread may already be done by now. Its entry stays until the next request, a cancel or
    // the destructor joins it.
    std::lock_guard<std::mutex> lock(mutex_);
    downloads_[connection] = running;
}

// Works on the document alone, with no store state and no lock. Each FileDownloadMessage element
// adds a receiver; the file name is taken from the last one.
SimFileStore::Offer SimFileStore::offer(const QByteArray &document)
{
    Offer result;
    QByteArray fileName;
    QXmlStreamReader reader(GbkText::toUnicode(document));
    // atEnd() is also true after a parse error, so a broken document gives what was read up to
    // that point.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("FileDownloadMessage"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        result.userNames.push_back(GbkText::fromUnicode(attributes.value(QLatin1String("userName")).toString()));
        fileName = GbkText::fromUnicode(attributes.value(QLatin1String("fileName")).toString());
    }
    CFileDataPacketHead notice;
    GbkText::writeFieldBytes(notice.fileName, sizeof(notice.fileName) - 1, fileName);
    result.notice = Wire::buildFrame(Wire::FileOffer, notice);
    return result;
}
