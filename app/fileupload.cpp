/*
 * Reads a local file piece by piece and hands each piece to the send hook behind a fixed-size
 * head. run sends a status 0 head, then one message per chunk from a single reused buffer, whose
 * front keeps the status 1 head while the bytes behind it are overwritten. Complete or stopped, an
 * upload that began ends its sends with a list request. The refusals before that call no hook.
 */
#include "fileupload.h"

#include "gbktext.h"
#include "wire.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kHeadSize = static_cast<int>(sizeof(CFileShareDataPacketHead));

CFileShareDataPacketHead headFor(const QString &name, const QByteArray &roomName, int status)
{
    CFileShareDataPacketHead head;
    // The text fields keep their last byte for the terminating zero.
    GbkText::writeField(head.fileName, sizeof(head.fileName) - 1, name);
    GbkText::writeFieldBytes(head.roomName, sizeof(head.roomName) - 1, roomName);
    head.status = status;
    return head;
}

void sendHead(const FileUpload::Hooks &hooks, const CFileShareDataPacketHead &head, int type)
{
    hooks.send(reinterpret_cast<const char *>(&head), kHeadSize, type);
}

void sendListRequest(const FileUpload::Hooks &hooks, const QByteArray &roomName)
{
    CFileShareDataPacketHead head;
    GbkText::writeFieldBytes(head.roomName, sizeof(head.roomName) - 1, roomName);
    sendHead(hooks, head, Wire::FileList);
}

} // namespace

QString FileUpload::progressText(std::int64_t sent, std::int64_t size)
{
    // The factor 100.0 makes the sum floating point: 100000 of 300000 gives "33.33%". A size of
    // zero counts as finished instead of dividing by zero.
    return QString::number(size > 0 ? sent * 100.0 / size : 100.0, 'f', 2) + QLatin1Char('%');
}

FileUpload::Result FileUpload::run(const QString &path, const QByteArray &roomName,
                                   const std::atomic<bool> &uploading, const Hooks &hooks)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Unreadable;
    // Taken once: bytes appended during the upload are not sent, while a file that shrinks shows
    // up as a short read.
    const std::int64_t size = file.size();
    if (size > kMaxSize)
        return Result::TooLarge;

    hooks.show(name, QString());
    CFileShareDataPacketHead head = headFor(name, roomName, 0);
    sendHead(hooks, head, Wire::FileUpload);

    head.status = 1;
    std::vector<char> message(static_cast<std::size_t>(kHeadSize + kChunkSize));
    std::memcpy(message.data(), &head, kHeadSize);
    bool stopped = false;
    Result result = Result::Done;
    // A file of 250,000 bytes goes out as 100,000, 100,000 and 50,000. An empty file skips the
    // loop, so only the status 0 head precedes the list request.
    for (std::int64_t offset = 0; offset < size; offset += kChunkSize) {
        const std::int64_t length = std::min(kChunkSize, size - offset);
        const bool whole = file.seek(offset) && file.read(message.data() + kHeadSize, length) == length;
        // Only bytes read from the file go out: a short read ends the upload.
        if (!whole) {
            result = Result::ShortRead;
            stopped = true;
            break;
        }
        // Tested after the read, so a cancel during a slow read still holds this chunk back.
        if (!uploading) {
            result = Result::Cancelled;
            stopped = true;
            break;
        }
        hooks.send(message.data(), static_cast<int>(kHeadSize + length), Wire::FileUpload);
        hooks.pause();
        hooks.show(name, progressText(offset + length, size));
    }
    file.close();

    if (stopped) {
        // The server removes what it has of the file.
        sendHead(hooks, headFor(name, roomName, 0), Wire::FileFinishOrDelete);
        sendListRequest(hooks, roomName);
        hooks.show(QString(), QString());
        if (result == Result::ShortRead)
            hooks.notice(name + QStringLiteral(" 上传失败"));
        return result;
    }
    hooks.notice(name + QStringLiteral(" 已成功上传"));
    sendListRequest(hooks, roomName);
    return Result::Done;
}
