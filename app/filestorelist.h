#pragma once

// The file store's list as the server sends it: cleared when a list begins,
// filled entry by entry, copied out whole when it ends.
//
// Threads: the receive thread (the dispatcher) fills and copies it; tests
// and tools may read and fill it from theirs. Every function takes the
// list's mutex.

#include "customevents.h"

#include <cstddef>
#include <mutex>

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
