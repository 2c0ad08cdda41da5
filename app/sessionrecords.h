#pragma once

// The records the session keeps (the login, the chosen room and stream
// selection, the room and user lists): apart from wire.h so that a change
// to another message's record does not rebuild everything that includes
// the session.

#include <cstdint>

#pragma pack(push, 1)

// Login record, payload of type 15.
struct CUserNameData {
    char userName[30];
    char password[30];
    char role; // '1' chairman, '0' audience
};

// Stream selection, payload of types 14, 26, 39.
struct CUserLoginData {
    std::int32_t roomId;
    char userName[30];
    std::uint8_t kind;
    std::uint8_t reserved;
};

// Chosen room, payload of type 18.
struct CSelRoomData {
    std::int32_t roomId;
};

// One room of the room list, payload of type 17.
struct CRoomData {
    std::int32_t roomId;
    std::int32_t userCountOrUserId; // end record: the user id assigned to this client
    char roomName[30];
    char passwordMarker[30]; // decimal digits; non-zero asks for a password
    char password[30];
    std::uint8_t endOfList;
    std::uint8_t reserved;
};

// One user of the user list or a presence change, payload of types 19 and 24.
struct CPlayerData {
    std::int32_t userId;
    char userName[30];
    std::uint8_t flag; // 19: non-zero ends the list; 24: 1 joined, 0 left
    std::uint8_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(CUserNameData) == 61);
static_assert(sizeof(CUserLoginData) == 36);
static_assert(sizeof(CSelRoomData) == 4);
static_assert(sizeof(CRoomData) == 100);
static_assert(sizeof(CPlayerData) == 36);
