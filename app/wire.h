#pragma once

// The fixed records of the conference protocol. Everything travels over one
// UDT stream as frames: int32 marker, int32 total length (head included),
// uint8 type, payload. All integers are little-endian, text fields are GBK,
// NUL-padded, and a field that holds exactly its width has no NUL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire records are laid out for a little-endian host");

namespace Wire {

inline constexpr std::int32_t kMarker = 0x0000FFF9;
inline constexpr int kHeadSize = 9;
inline constexpr int kMaxFrameSize = 500000;
inline constexpr int kNameSize = 30;
// A fixed 30-byte GBK name field, copied by value.
using NameField = std::array<char, kNameSize>;
inline constexpr int kMaxChatText = 1000;
inline constexpr std::uint8_t kNoWindow = 255;
inline constexpr int kLastVideoWindow = 28;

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

// Stream kinds of the selection records (types 14, 26, 39).
enum StreamKind : std::uint8_t { KindVideo = 0, KindAudio = 1, KindDocument = 2, KindScreen = 3 };

} // namespace Wire

#pragma pack(push, 1)

struct CMsgHead {
    std::int32_t marker;
    std::int32_t totalLength;
    std::uint8_t type;
};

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
    std::int32_t kind; // 0 audio, 1 video window, 3 document, 4 screen, 5/6 chairman announcements
    char userName[30];
    std::uint8_t on;
    std::uint8_t window;
};

// Outgoing chairman's selection for a newcomer (type 30).
struct CChairmanNewcomerSelection {
    char userName[30];
    char newcomer[30];
    std::int32_t on;
    std::int32_t kind;
    std::int32_t window;
};

// Short request record (types 44, 45, 63, 64, 68).
struct CShortRequest {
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
    std::int32_t textLength;
};

// Room assigned at once (incoming type 47).
struct CRoomAssigned {
    std::int32_t roomId;
    std::int32_t userId;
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

    CFileShareDataPacketHead() { std::memset(this, 0, sizeof(*this)); }
};

#pragma pack(pop)

static_assert(sizeof(CMsgHead) == 9);
static_assert(sizeof(CUserNameData) == 61);
static_assert(sizeof(CUserLoginData) == 36);
static_assert(sizeof(CSelRoomData) == 4);
static_assert(sizeof(CRoomData) == 100);
static_assert(sizeof(CPlayerData) == 36);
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

namespace Wire {

// One framed message, ready to send.
std::vector<char> buildFrame(std::uint8_t type, const void *payload, std::size_t length);

template <typename Record>
std::vector<char> buildFrame(std::uint8_t type, const Record &record)
{
    return buildFrame(type, &record, sizeof(Record));
}

// Copies a record out of a received payload; bytes the payload lacks read as zero.
template <typename Record>
Record readRecord(const char *payload, int length)
{
    Record record;
    std::memset(static_cast<void *>(&record), 0, sizeof(Record));
    if (payload && length > 0)
        std::memcpy(static_cast<void *>(&record), payload,
                    static_cast<std::size_t>(length) < sizeof(Record) ? static_cast<std::size_t>(length) : sizeof(Record));
    return record;
}

// Copies a whole fixed field (30 bytes of a name) regardless of NULs.
inline void copyName(char *destination, const char *source)
{
    std::memcpy(destination, source, kNameSize);
}

} // namespace Wire
