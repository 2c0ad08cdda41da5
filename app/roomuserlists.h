#pragma once

// The room list of the room choice and the user list of the room entered,
// as the server's records came (types 1 and 3, presence 4).
//
// Threads: the receive thread (the dispatcher) fills them; the connect
// thread empties the room list at a login; the GUI thread (room choice,
// user list, dialogs) reads copies and empties the user list before
// logging in again. Every function takes the lists' own mutex.

#include "sessionrecords.h"
#include "wireframe.h"

#include <QByteArray>

#include <deque>
#include <mutex>
#include <vector>

class RoomUserLists
{
public:
    RoomUserLists() = default;
    RoomUserLists(const RoomUserLists &) = delete;
    RoomUserLists &operator=(const RoomUserLists &) = delete;

    void addRoom(const CRoomData &record);
    void clearRooms();
    std::vector<CRoomData> rooms() const;
    // The whole list at once (tests and tools that play the server).
    void setRooms(const std::vector<CRoomData> &records);

    // Keeps the list ordered by the number the name begins with.
    void insertUser(const CPlayerData &record);
    // By the name's GBK bytes.
    bool hasUser(const QByteArray &gbkName) const;
    bool removeUser(const QByteArray &gbkName);
    void clearUsers();
    std::vector<CPlayerData> users() const;
    // The whole list at once, or one more at its end, in the order given
    // (tests and tools).
    void setUsers(const std::vector<CPlayerData> &records);
    void appendUser(const CPlayerData &record);
    // The GBK name at that position; empty past the list's end.
    QByteArray userNameAt(int index) const;

private:
    mutable std::mutex mutex_;
    std::deque<CRoomData> rooms_;
    std::deque<CPlayerData> users_;
};
