/*
 * Keeps the name lists and the two watched users behind one recursive mutex. Lookups and removals
 * decode the names from GBK and compare the Unicode text, while the lists store the bytes as
 * given. Readers get copies, so they can go through a list without holding the lock.
 */
#include "playlists.h"

#include "gbktext.h"

#include <algorithm>

namespace {
bool sameName(const QByteArray &a, const QString &unicode)
{
    return GbkText::toUnicode(a) == unicode;
}
} // namespace

bool PlayLists::contains(NameList list, const QByteArray &gbkName) const
{
    // Decoded once and before locking, so the wanted name's conversion does not lengthen the time
    // the mutex is held.
    const QString wanted = GbkText::toUnicode(gbkName);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::deque<QByteArray> &names = at(list);
    return std::any_of(names.begin(), names.end(), [&wanted](const QByteArray &n) { return sameName(n, wanted); });
}

bool PlayLists::add(NameList list, const QByteArray &gbkName)
{
    // Held across both the check and the append, so two threads adding the same name cannot both
    // find it missing. contains locks the mutex again, which works only because it is recursive.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (contains(list, gbkName))
        return false;
    at(list).push_back(gbkName);
    return true;
}

bool PlayLists::remove(NameList list, const QByteArray &gbkName)
{
    const QString wanted = GbkText::toUnicode(gbkName);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::deque<QByteArray> &names = at(list);
    // remove_if keeps the remaining names in order; it returns names.end() when nothing matched,
    // and the erase below then does nothing.
    const auto end =
        std::remove_if(names.begin(), names.end(), [&wanted](const QByteArray &n) { return sameName(n, wanted); });
    const bool removed = end != names.end();
    names.erase(end, names.end());
    return removed;
}

std::deque<QByteArray> PlayLists::names(NameList list) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return at(list);
}

bool PlayLists::empty(NameList list) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return at(list).empty();
}

std::size_t PlayLists::size(NameList list) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return at(list).size();
}

void PlayLists::clear(NameList list)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    at(list).clear();
}

void PlayLists::clearAll()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (std::deque<QByteArray> &names : lists_)
        names.clear();
}

QByteArray PlayLists::watched(bool document) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return document ? watchedDocumentUser_ : watchedScreenUser_;
}

void PlayLists::setWatched(bool document, const QByteArray &gbkName)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    (document ? watchedDocumentUser_ : watchedScreenUser_) = gbkName;
}
