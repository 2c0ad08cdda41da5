#pragma once

// The file store's list as the server sends it: cleared when a list begins,
// filled entry by entry, copied out whole when it ends.
//
// Threads: the receive thread (the dispatcher) fills and copies it; tests
// and tools may read and fill it from theirs. Every function takes the
// list's mutex.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <mutex>
#include <vector>

namespace ZEvent {
// One entry of the file store list.
struct FileEntry {
    QString fileName;
    QByteArray gbkName; // as the server sent it: requests send it back
    QString fileSize; // kilobytes with "KB"
    QString text1;
    QString text2;
};
// The list, the payload of event 1123 (FileListComplete).
using FileList = std::vector<FileEntry>;
} // namespace ZEvent

// The file store entry under the name the session gives it.
using CFileProperty = ZEvent::FileEntry;

Q_DECLARE_METATYPE(ZEvent::FileList)

class FileStoreList
{
public:
    // At most this many entries: a server that sends entries without end
    // must not grow the list without end.
    static constexpr std::size_t kMaxEntries = 10000;

    void clear();
    // False when the list is full (the entry is dropped).
    bool add(const CFileProperty &entry);
    ZEvent::FileList snapshot() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    ZEvent::FileList entries_;
};
