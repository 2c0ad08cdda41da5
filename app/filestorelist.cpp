/*
 * Keeps one bounded list behind a mutex; snapshot copies it under the lock, so a caller's copy
 * stays as it was when the list changes later.
 */
#include "filestorelist.h"

void FileStoreList::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

bool FileStoreList::add(const CFileProperty &entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxEntries)
        return false;
    entries_.push_back(entry);
    return true;
}

ZEvent::FileList FileStoreList::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::size_t FileStoreList::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}
