#pragma once

#include <QEvent>

// Custom event numbers. Events carry no data: the data wait in the session
// object (or the receiving window) before the event is posted.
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
    NoticeWaiting = 1103,
    DocumentPictureReady = 1108,
    ApplyInterfaceState = 1109,
    RoomModeChanged = 1110,
    SpeakRequest = 1111,
    NetworkCameraStatus = 1113,
    NetworkCameraOpened = 1114,
    WatchingScreen = 1115,
    ScreenEnded = 1116,
    ChairmanOpensVideo = 1117,
    WatchingDocument = 1118,
    DocumentEnded = 1119,
    DocumentPageAssembled = 1120,
    ConnectionLost = 1121,
    Reconnected = 1122,
    CloseAllVideo = 1128,
    MovieRequest = 1129,
    MovieSettings = 1130,
    MovieOverBitrate = 1131,
    MovieOverSize = 1132,
    OwnScreenShared = 1133,
    OwnScreenUnshared = 1134,
    FileOffered = 1135,
    OpenAdministration = 1144,
    BringForward = 1327,
    // file store
    FileListComplete = 1123,
    DownloadProgress = 1124,
    FileUserList = 1136,
    // password and settings
    PasswordChanged = 1125,
    PasswordRefused = 1126,
    ConferenceContent = 1127,
    // administration
    DepartmentList = 1138,
    AdminUserList = 1139,
    AdminRoomList = 1140,
    RoomAccessList = 1141,
    ManagementRefused = 1142,
    ManagementAccepted = 1143,
    // meeting records
    SignRecords = 1137,
    Notes = 1145,
    VoteList = 1146,
    VoteInformation = 1147,
    VoteState1148 = 1148,
    VoteState1149 = 1149,
    VoteState1150 = 1150,
    VoteResult = 1151,
    // speaker test
    SpeakerTestProgress = 1301,
    SpeakerTestFinished = 1302,
};
} // namespace ZEvent
