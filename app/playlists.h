#pragma once

// The play lists (whose audio, document area and screen the local user
// receives, who is chairman) and the has-no lists (who announced having no
// camera, microphone, screen or document area), with the users whose screen
// and document area were last selected for watching. The lists hold GBK
// names (the bytes up to the first NUL of a 30-byte field), each at most
// once, and compare them as Unicode.
//
// Threads: the receive thread (the dispatcher) changes them, the GUI thread
// (the user list, the dialogs) changes and reads them, the codec channels'
// threads read them. Every function takes the lists' mutex. A change made of
// several steps (the session's stream switch, which also sends and binds
// decoders meanwhile) holds the lists with hold(): the mutex is recursive,
// so the single functions still work inside it. The decoder maps' lock is
// taken after this one, never before.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <deque>
#include <mutex>

enum class NameList {
    Audio,
    Document,
    Screen,
    Chairman,
    NoVideo,
    NoAudio,
    NoScreen,
    NoDocument,
};

class PlayLists
{
public:
    PlayLists() = default;
    PlayLists(const PlayLists &) = delete;
    PlayLists &operator=(const PlayLists &) = delete;

    bool contains(NameList list, const QByteArray &gbkName) const;
    // Appends a name not on the list yet; true when it was appended.
    bool add(NameList list, const QByteArray &gbkName);
    // True when the name was on the list.
    bool remove(NameList list, const QByteArray &gbkName);
    // A copy of the list, in the order the names came.
    std::deque<QByteArray> names(NameList list) const;
    bool empty(NameList list) const;
    std::size_t size(NameList list) const;
    void clear(NameList list);
    // Every list (the watched users stay).
    void clearAll();

    // The user whose document area (document) or screen was last selected
    // for watching; empty when none.
    QByteArray watched(bool document) const;
    void setWatched(bool document, const QByteArray &gbkName);

    // Keeps the lists for a change made of several steps.
    std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

private:
    static constexpr std::size_t kListCount = 8;
    std::deque<QByteArray> &at(NameList list) { return lists_[static_cast<std::size_t>(list)]; }
    const std::deque<QByteArray> &at(NameList list) const { return lists_[static_cast<std::size_t>(list)]; }

    mutable std::recursive_mutex mutex_;
    std::array<std::deque<QByteArray>, kListCount> lists_;
    QByteArray watchedScreenUser_;
    QByteArray watchedDocumentUser_;
};
