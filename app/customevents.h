#pragma once

// Custom event numbers and the small data types they carry.
//
// Every event is posted through an EventTarget (eventtarget.h) as a
// ZembricaEvent holding a copy of its payload: the receiver reads what the
// poster saw, however many events of the same number wait behind it. The
// payloads that are server records live beside their records, so that a
// change to one record rebuilds only what uses it: the meeting records'
// lists and the interface state in recordevents.h, the file store list in
// filestorelist.h.

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <string>
#include <vector>

namespace ZEvent {
enum : int {
    // login dialog
    RoomListComplete = 1100,
    NameInUse = 1104,
    WrongPassword = 1105,
    ConnectTimedOut = 1106,
    TooManyConnections = 1107,
    RoomAssigned = 1112,
    // main window
    UserListChanged = 1101,
    NoticeWaiting = 1103,        // NoticeLine
    DocumentPictureReady = 1108, // QImage
    ApplyInterfaceState = 1109,  // CInterfaceState
    RoomModeChanged = 1110,
    SpeakRequest = 1111, // Person: the requester
    NetworkCameraStatus = 1113,
    NetworkCameraOpened = 1114,
    WatchingScreen = 1115,     // Person: the sharer
    ScreenEnded = 1116,
    ChairmanOpensVideo = 1117, // WindowOrder
    WatchingDocument = 1118,   // Person: the sharer
    DocumentEnded = 1119,
    DocumentPageAssembled = 1120, // DocumentPage
    ConnectionLost = 1121,
    Reconnected = 1122,
    CloseAllVideo = 1128,
    MovieRequest = 1129, // Person: the requester
    MovieSettings = 1130,
    MovieOverBitrate = 1131,
    MovieOverSize = 1132,
    OwnScreenShared = 1133,
    OwnScreenUnshared = 1134,
    FileOffered = 1135,
    OpenAdministration = 1144,
    BringForward = 1327,
    // file store
    FileListComplete = 1123, // FileList
    DownloadProgress = 1124, // ProgressText
    FileUserList = 1136,     // AdminUsers
    // password and settings
    PasswordChanged = 1125,
    PasswordRefused = 1126,
    ConferenceContent = 1127, // ConfContentFields
    // administration
    DepartmentList = 1138,   // Departments
    AdminUserList = 1139,    // AdminUsers
    AdminRoomList = 1140,    // AdminRooms
    RoomAccessList = 1141,   // RoomAccess
    ManagementRefused = 1142,
    ManagementAccepted = 1143,
    // meeting records
    SignRecords = 1137,     // SignHistory
    Notes = 1145,           // NoteText
    VoteList = 1146,        // Votes: the chairman's list
    VoteInformation = 1147, // Votes: open to this user
    VoteState1148 = 1148,
    VoteState1149 = 1149,
    VoteState1150 = 1150,
    VoteResult = 1151, // VoteResults
    // speaker test
    SpeakerTestProgress = 1301,
    SpeakerTestFinished = 1302,
};

// A participant named by the event (GBK bytes, up to the first NUL).
struct Person {
    QByteArray gbkName;
};

// The chairman orders a user's video into a window.
struct WindowOrder {
    QByteArray gbkName;
    int windowIndex = -1;
};

// An assembled document page: scaled to the document-share label, and as
// it arrived (scaled again when the label's size changes).
struct DocumentPage {
    QImage picture;
    QImage source;
};

// One notice or chat line, as the notice area shows it.
struct NoticeLine {
    QString text;
};

// The room's settings as the server keeps them (GBK values).
struct ConfContentFields {
    std::string roomName, content, isPW, roomPW, type, limitVideo, limitFile, beginTime, endTime, attendNum,
        roomDeptID, roomDeptShow;
};

// The running download, "12.34%".
struct ProgressText {
    QString text;
};

// The third text of the notes answer (GBK).
struct NoteText {
    std::string content;
};

// Registers the payload types with Qt's meta-type system; the road calls it
// once, before the first event is made.
void registerPayloadTypes();

} // namespace ZEvent

Q_DECLARE_METATYPE(ZEvent::Person)
Q_DECLARE_METATYPE(ZEvent::WindowOrder)
Q_DECLARE_METATYPE(ZEvent::NoticeLine)
Q_DECLARE_METATYPE(ZEvent::DocumentPage)
Q_DECLARE_METATYPE(ZEvent::ConfContentFields)
Q_DECLARE_METATYPE(ZEvent::ProgressText)
Q_DECLARE_METATYPE(ZEvent::NoteText)
