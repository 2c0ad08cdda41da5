#pragma once

// One upload of a local file into the room's file store: the head alone
// (type 51, status 0), then the file in chunks of 100,000 bytes behind the
// head (status 1), then the list request. Runs on the upload thread; what
// it shows and sends goes through the hooks. No widgets.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class FileUpload
{
public:
    static constexpr int kChunkUnit = 800;
    static constexpr std::int64_t kChunkSize = kChunkUnit * 125;
    // Sizes are 32-bit signed on the wire.
    static constexpr std::int64_t kMaxSize = 0x7FFFFFFF;

    struct Hooks {
        // A whole payload of the given message type.
        std::function<void(const char *payload, int length, int type)> send;
        // After each chunk: paces the upload.
        std::function<void()> pause;
        // The uploaded file's name and the progress ("33.33%"); both empty
        // when a cancelled upload clears them.
        std::function<void(const QString &name, const QString &progress)> show;
        // A line for the notice area.
        std::function<void(const QString &notice)> notice;
    };

    enum class Result {
        Done,       // every chunk sent
        Cancelled,  // `uploading` was cleared; the server was told to remove the partial upload
        Unreadable, // the file could not be opened: nothing sent
        TooLarge,   // 2 GiB or more: nothing sent
        ShortRead,  // the file shrank under the upload: removed like a cancelled one
    };

    // Uploads path into the store of roomName (GBK), reading `uploading`
    // after each chunk is read and before it is sent.
    static Result run(const QString &path, const QByteArray &roomName, const std::atomic<bool> &uploading,
                      const Hooks &hooks);

    // "33.33%": sent of size bytes, two decimals.
    static QString progressText(std::int64_t sent, std::int64_t size);
};
