/*
 * Stores the server's room and user records and answers lookups by name or position. Both lists
 * share one mutex, held for the whole of each call. Readers get vectors copied from the deques, so
 * a position taken from such a copy may no longer fit the list later.
 */
#include "roomuserlists.h"

#include "gbktext.h"

#include <algorithm>

namespace {
// For example, "007Li" sorts as 7, but "12Li" gives "12L", which is not a number, and sorts as 0.
int userSortKey(const CPlayerData &record)
{
    // The first three characters of the name as a decimal number; anything
    // else counts as 0.
    return GbkText::readFieldUnicode(record.userName, Wire::kNameSize).left(3).toInt();
}

QByteArray nameOf(const CPlayerData &record)
{
    return GbkText::readField(record.userName, Wire::kNameSize);
}
} // namespace

void RoomUserLists::addRoom(const CRoomData &record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rooms_.push_back(record);
}

void RoomUserLists::clearRooms()
{
    std::lock_guard<std::mutex> lock(mutex_);
    rooms_.clear();
}

std::vector<CRoomData> RoomUserLists::rooms() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<CRoomData>(rooms_.begin(), rooms_.end());
}

void RoomUserLists::setRooms(const std::vector<CRoomData> &records)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rooms_.assign(records.begin(), records.end());
}

void RoomUserLists::insertUser(const CPlayerData &record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    users_.push_back(record);
    // The whole list is sorted each time, including records that setUsers or appendUser put in
    // unsorted. std::sort promises no order among equal keys, so users with the same number may
    // change places.
    std::sort(users_.begin(), users_.end(),
              [](const CPlayerData &a, const CPlayerData &b) { return userSortKey(a) < userSortKey(b); });
}

bool RoomUserLists::hasUser(const QByteArray &gbkName) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(users_.begin(), users_.end(), [&gbkName](const CPlayerData &user) { return nameOf(user) == gbkName; });
}

bool RoomUserLists::removeUser(const QByteArray &gbkName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first match goes: insertUser does not look for duplicates, so a second record of
    // that name would stay.
    const auto it =
        std::find_if(users_.begin(), users_.end(), [&gbkName](const CPlayerData &user) { return nameOf(user) == gbkName; });
    if (it == users_.end())
        return false;
    users_.erase(it);
    return true;
}

void RoomUserLists::clearUsers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    users_.clear();
}

std::vector<CPlayerData> RoomUserLists::users() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<CPlayerData>(users_.begin(), users_.end());
}

void RoomUserLists::setUsers(const std::vector<CPlayerData> &records)
{
    std::lock_guard<std::mutex> lock(mutex_);
    users_.assign(records.begin(), records.end());
}

void RoomUserLists::appendUser(const CPlayerData &record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    users_.push_back(record);
}

QByteArray RoomUserLists::userNameAt(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the access below, since the list may have shrunk after the
    // caller got its index.
    if (index < 0 || index >= static_cast<int>(users_.size()))
        return QByteArray();
    return nameOf(users_[static_cast<std::size_t>(index)]);
}
