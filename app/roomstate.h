#pragma once

// The room this client is in and its own place in it, as single values.
//
// Threads: the receive thread (the dispatcher) writes what the server
// announces (mode, own id, the user list's end, the chairman's loss, the own
// tile after a change of layout) and enters the room again after a
// reconnection; the GUI thread writes what the user chose (chairman at
// login, the room and its row, the mode change, the own tile, reconnecting,
// the window's readiness); the connect, receive, mixing and codec threads
// read them. Every member is atomic: a reader sees the last value written,
// and no two of them are read as one.

#include <atomic>

struct RoomState {
    // 0 free mode, 1 chairman control; the room's recording permission and
    // chat sound, as the room mode message carries them.
    std::atomic<int> roomMode{0};
    std::atomic<int> recordingPermission{1};
    std::atomic<int> chatSound{0};
    // This user logged in as chairman (1) or member (0).
    std::atomic<int> chairman{0};
    std::atomic<int> roomId{0};
    // The id the server gave this user (-1 before a login).
    std::atomic<int> ownUserId{-1};
    // The tile the own video goes to next.
    std::atomic<int> ownWindowIndex{0};
    // Row of the room list chosen in the room choice (-1 none).
    std::atomic<int> selectedRoomRow{-1};
    // The server has sent the whole user list.
    std::atomic<int> userListComplete{0};
    // Set by the meeting window before it logs in again after a loss,
    // cleared when the room is entered again; read where the attempt ends.
    std::atomic<int> reconnecting{0};
    // The meeting window has been built and shown.
    std::atomic<int> mainWindowReady{0};
};
