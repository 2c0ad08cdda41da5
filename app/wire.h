/*
 * Numbers the kinds of payload and gives the fixed layouts that some of them carry. Records travel
 * as raw memory: buildFrame takes a record's bytes as the payload, and readRecord copies a payload
 * back over one. Member order, width and packing are therefore the wire format itself. Each
 * reserved member has its own byte offset in its name, which helps when checking a layout by hand.
 */
#pragma once

// The message table of the conference protocol: the message types and the
// fixed records of the messages (the frame itself in wireframe.h; the
// session's own records in sessionrecords.h).

#include "sessionrecords.h"
#include "wireframe.h"

#include <cstdint>

namespace Wire {

// The values go on the wire, so each is spelled out. 16, 48, 49, 79 and 99 are not defined here,
// and an enumerator added without a value would take the previous one plus one.
enum MsgType : std::uint8_t {
    Video = 12,
    Audio = 13,
    SelectStream = 14,
    Login = 15,
    RoomRecord = 17,
    EnterRoom = 18,
    UserRecord = 19,
    CameraAllowed = 20,
    CameraStopped = 21,
    AudioAllowed = 22,
    AudioStopped = 23,
    Presence = 24,
    Chat = 25,
    UnselectStream = 26,
    NameInUse = 27,
    WrongPassword = 28,
    ChairmanSelect = 29,
    ChairmanSelectNewcomer = 30,
    PictureChunk = 31,
    Screen = 32,
    TooManyConnections = 33,
    DocumentAllowed = 34,
    DocumentStopped = 35,
    ScreenAllowed = 36,
    ScreenStopped = 37,
    Document = 38,
    CloseVideo = 39,
    ChairmanClose = 40,
    InterfaceState = 41,
    RoomMode = 42,
    RoomModeChange = 43,
    SpeakRequest = 44,
    SpeakAnswer = 45,
    CaptionLine = 46,
    RoomAssigned = 47,
    FileList = 50,
    FileUpload = 51,
    FileDownload = 52,
    FileFinishOrDelete = 53,
    FileCancel = 54,
    LoginPassword = 55,
    DepartmentList = 56,
    ConferenceContent = 57,
    AlterConferenceContent = 58,
    PeerLink = 59,
    VideoRotation = 60,
    StreamAnnouncement = 61,
    CloseAllVideo = 62,
    MovieRequest = 63,
    MovieAnswer = 64,
    MovieSettings = 65,
    MovieVideo = 66,
    MovieAudio = 67,
    MovieClose = 68,
    FileNotice = 69,
    AdminUserList = 70,
    FileOffer = 71,
    KeepAlive = 72,
    SignUpload = 73,
    SignRecords = 74,
    SignDelete = 75,
    DepartmentAdd = 76,
    DepartmentDelete = 77,
    DepartmentAlter = 78,
    UserAdd = 80,
    UserDelete = 81,
    UserAlter = 82,
    AdminRoomList = 83,
    RoomAdd = 84,
    RoomDelete = 85,
    RoomAlter = 86,
    SuperPassword = 87,
    RoomAccess = 88,
    ManagementPassword = 89,
    Notes = 90,
    NoteSave = 91,
    VoteList = 92,
    VoteDelete = 93,
    VotePublish = 94,
    VoteCreate = 95,
    VoteCast = 96,
    VoteNotice97 = 97,
    VoteNotice98 = 98,
    VoteNotice100 = 100,
    VoteResult = 101,
    VoteInformation = 102,
};

} // namespace Wire

#pragma pack(push, 1)

// The common control message (types 29, 40, 43, 46, 59, 60, 61, 62).
struct CControlMessage {
    std::uint8_t byte0;
    std::uint8_t byte1;
    std::uint8_t byte2;
    std::uint8_t byte3;
    std::int32_t roomId;
    char firstName[30];
    std::uint8_t recordingPermission;
    std::uint8_t reserved39;
    std::uint8_t chatSound;
    std::uint8_t reserved41[2];
    char secondName[30];
    std::uint8_t reserved73[3];
};

// Incoming chairman's selection (types 29, 30, 40).
struct CChairmanSelection {
    // This is not the StreamKind numbering: a document is 3 here but 2 there, a screen 4 here but
    // 3 there.
    std::int32_t kind; // 0 audio, 1 video window, 3 document, 4 screen, 5/6 chairman announcements
    char userName[30];
    std::uint8_t on;
    std::uint8_t window;
};

// Outgoing chairman's selection for a newcomer (type 30).
struct CChairmanNewcomerSelection {
    // The names come first here and the numbers are int32, 72 bytes against the 36 of
    // CChairmanSelection, so neither layout of type 30 can be read as the other.
    char userName[30];
    char newcomer[30];
    std::int32_t on;
    std::int32_t kind;
    std::int32_t window;
};

// Short request record (types 44, 45, 63, 64, 68).
struct CShortRequest {
    // One byte keeps only the low eight bits of a room id: 300 would become 44.
    std::uint8_t roomIdLow;
    std::uint8_t share[2];
    std::uint8_t answer;
    std::uint8_t reserved4[4];
    char userName[30];
    std::uint8_t reserved38[2];
};

// Chairman's interface state (type 41).
struct CInterfaceState {
    char addressee[30];
    std::uint8_t reserved30[2];
    std::int32_t roomId;
    std::int32_t tileCount;
    std::uint8_t fullScreen;
    std::uint8_t reserved41[3];
    std::int32_t page;
};

// Room mode (incoming type 42).
struct CRoomModeData {
    std::int32_t unused;
    std::int32_t chairmanControl;
    std::int32_t recordingPermission;
    std::int32_t chatSound;
};

// Head of a chat line (type 25); the text follows.
struct CChatHead {
    char receiver[30];
    char sender[30];
    std::int32_t roomId;
    // The text starts at byte 68 of the payload, so at most the payload length minus 68 can be
    // present, whatever this field says.
    std::int32_t textLength;
};

// Room assigned at once (incoming type 47).
struct CRoomAssigned {
    std::int32_t roomId;
    std::int32_t userId;
    // Wider than a name field: copyName would move only the first 30 bytes.
    char roomName[68];
};

// Head of the file notices 69 and 71.
struct CFileDataPacketHead {
    std::uint8_t fresh;
    char fileName[100];
    char text1[100];
    std::uint8_t reserved201[15];
    char text2[100];
    std::uint8_t reserved316;
    char text3[100];
    std::uint8_t reserved417[31];
    std::uint8_t tail[32];

    CFileDataPacketHead()
    {
        std::memset(this, 0, sizeof(*this));
        // Has to follow the clearing. readRecord clears the record again after construction, so an
        // empty payload leaves 0 here, not 0xFF.
        fresh = 0xFF;
    }
};

// Head of the file store messages 50 to 54.
struct CFileShareDataPacketHead {
    char fileName[100];
    char roomName[100];
    char text1[100];
    char text2[100];
    std::int32_t fileSize;
    std::int32_t status;

    // Clearing the object as raw bytes works only while its members are plain integers and char
    // arrays.
    CFileShareDataPacketHead() { std::memset(this, 0, sizeof(*this)); }
};

#pragma pack(pop)

// Traced: 4 + 4 + 30 + 5 + 30 + 3 = 76. The assertions catch a changed width, but not two members
// of equal width changing places.
static_assert(sizeof(CControlMessage) == 76);
static_assert(sizeof(CChairmanSelection) == 36);
static_assert(sizeof(CChairmanNewcomerSelection) == 72);
static_assert(sizeof(CShortRequest) == 40);
static_assert(sizeof(CInterfaceState) == 48);
static_assert(sizeof(CRoomModeData) == 16);
static_assert(sizeof(CChatHead) == 68);
static_assert(sizeof(CRoomAssigned) == 76);
static_assert(sizeof(CFileDataPacketHead) == 480);
static_assert(sizeof(CFileShareDataPacketHead) == 408);
