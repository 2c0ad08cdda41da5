/*
 * Hands out and replaces the administration lists and the notes text under their locks. Getters go
 * through copyUnder and setters through replaceUnder, which hold all the locking of this code. The
 * four lists share one mutex while the notes text has its own, so reading the notes does not wait
 * for a list being copied.
 */
#include "meetingrecords.h"

#include <utility>

namespace {
template <typename List>
List copyUnder(std::mutex &mutex, const List &list)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The returned copy is built before the lock's destructor runs, so a refill cannot change the
    // list halfway through the copying.
    return list;
}

// The replacement comes by value, so a caller's copy is made before the mutex is taken.
template <typename List>
void replaceUnder(std::mutex &mutex, List &list, List replacement)
{
    std::lock_guard<std::mutex> lock(mutex);
    list = std::move(replacement);
}
} // namespace

std::vector<CDeptManager> MeetingRecords::departments() const
{
    return copyUnder(adminListsMutex_, departments_);
}

std::vector<CUserManager> MeetingRecords::adminUsers() const
{
    return copyUnder(adminListsMutex_, adminUsers_);
}

std::vector<CConferenceManager> MeetingRecords::adminRooms() const
{
    return copyUnder(adminListsMutex_, adminRooms_);
}

std::vector<UserEnterRoomSettting> MeetingRecords::roomAccess() const
{
    return copyUnder(adminListsMutex_, roomAccess_);
}

void MeetingRecords::setDepartments(std::vector<CDeptManager> list)
{
    replaceUnder(adminListsMutex_, departments_, std::move(list));
}

void MeetingRecords::setAdminUsers(std::vector<CUserManager> list)
{
    replaceUnder(adminListsMutex_, adminUsers_, std::move(list));
}

void MeetingRecords::setAdminRooms(std::vector<CConferenceManager> list)
{
    replaceUnder(adminListsMutex_, adminRooms_, std::move(list));
}

void MeetingRecords::setRoomAccess(std::vector<UserEnterRoomSettting> list)
{
    replaceUnder(adminListsMutex_, roomAccess_, std::move(list));
}

std::string MeetingRecords::noteText() const
{
    return copyUnder(noteMutex_, noteText_);
}

void MeetingRecords::setNoteText(std::string text)
{
    replaceUnder(noteMutex_, noteText_, std::move(text));
}
