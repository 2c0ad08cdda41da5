// The dispatcher: the only reader of incoming messages. Runs on the receive
// thread; windows learn of changes through posted events and queued calls.
#include "zembrica.h"

#include "gbktext.h"

#include <algorithm>
#include <cstring>

namespace {
int userSortKey(const CPlayerData &record)
{
    // The first three characters of the name as a decimal number; anything
    // else counts as 0.
    return GbkText::readFieldUnicode(record.userName, Wire::kNameSize).left(3).toInt();
}

bool sameName(const QByteArray &a, const char *field)
{
    return GbkText::toUnicode(a) == GbkText::readFieldUnicode(field, Wire::kNameSize);
}

void removeName(std::deque<QByteArray> &list, const char *field)
{
    list.erase(std::remove_if(list.begin(), list.end(), [field](const QByteArray &n) { return sameName(n, field); }),
               list.end());
}
} // namespace

int Zembrica::DealTCPData(char *payload, int length, char type)
{
    if (!payload || length < 0)
        return 1;
    switch (static_cast<std::uint8_t>(type)) {
    case Wire::RoomRecord:
        dealRoomRecord(payload, length);
        break;
    case Wire::UserRecord:
        dealUserRecord(payload, length);
        break;
    case Wire::Presence:
        dealPresence(payload, length);
        break;
    case Wire::Chat:
        dealChatLine(payload, length);
        break;
    case Wire::NameInUse:
        loginDialog.post(ZEvent::NameInUse);
        break;
    case Wire::WrongPassword:
        loginDialog.post(ZEvent::WrongPassword);
        break;
    case Wire::TooManyConnections:
        loginDialog.post(ZEvent::TooManyConnections);
        break;
    case Wire::RoomMode:
        dealRoomMode(payload, length);
        break;
    case Wire::RoomAssigned:
        dealRoomAssigned(payload, length);
        break;
    case Wire::Audio:
        dealAudioFrame(payload, length);
        break;
    case Wire::KeepAlive:
        SendKeepAlive();
        break;
    case Wire::Video:
        dealVideoFrame(payload, length);
        break;
    case Wire::Screen:
    case Wire::Document:
        dealShareFrame(payload, length, static_cast<std::uint8_t>(type));
        break;
    default:
        break; // not handled: dropped
    }
    return 1;
}

void Zembrica::dealRoomRecord(const char *payload, int length)
{
    const CRoomData record = Wire::readRecord<CRoomData>(payload, length);
    if (record.endOfList == 0) {
        std::lock_guard<std::mutex> lock(listsMutex);
        roomList.push_back(record);
        return;
    }
    ownUserId = record.userCountOrUserId;
    if (reconnecting) {
        sendSelRoomID(roomId);
        reconnecting = 0;
        postToMainWindow(ZEvent::UserListChanged);
    } else {
        loginDialog.post(ZEvent::RoomListComplete);
    }
}

void Zembrica::insertSortedUser(const CPlayerData &record)
{
    std::lock_guard<std::mutex> lock(listsMutex);
    userList.push_back(record);
    std::sort(userList.begin(), userList.end(),
              [](const CPlayerData &a, const CPlayerData &b) { return userSortKey(a) < userSortKey(b); });
}

void Zembrica::announceMissingStreams(const char *addressee)
{
    SessionWindow *window = mainWindowState();
    if (window && !window->isVideoOpen)
        SendHasVideo(0, 0, userName, addressee);
    if (!sendAudio || (window && !window->isAudioOpen))
        SendHasVideo(1, 0, userName, addressee);
    if (window && window->stopSendingScreen)
        SendHasVideo(2, 0, userName, addressee);
    if (window && window->stopSendingDocument)
        SendHasVideo(3, 0, userName, addressee);
}

void Zembrica::dealUserRecord(const char *payload, int length)
{
    const CPlayerData record = Wire::readRecord<CPlayerData>(payload, length);
    if (record.flag != 0) {
        userListComplete = 1;
        return;
    }
    insertSortedUser(record);
    const bool isOwnRecord = GbkText::readFieldUnicode(record.userName, Wire::kNameSize) == ownNameUnicode();
    if (!isOwnRecord)
        SetMsg(record.userName, 1);
    if (chairman)
        SendChairmanSelUserData(userName, 5, 1, Wire::kNoWindow);
    announceMissingStreams(record.userName);
}

void Zembrica::dealPresence(const char *payload, int length)
{
    const CPlayerData record = Wire::readRecord<CPlayerData>(payload, length);
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(listsMutex);
        auto it = std::find_if(userList.begin(), userList.end(), [&record](const CPlayerData &user) {
            return GbkText::readField(user.userName, Wire::kNameSize)
                   == GbkText::readField(record.userName, Wire::kNameSize);
        });
        found = it != userList.end();
        if (found && record.flag == 0)
            userList.erase(it);
    }
    if (found && record.flag == 0) {
        SetMsg(record.userName, 0);
        std::lock_guard<std::recursive_mutex> lock(playListsMutex);
        for (auto *list : {&audioPlayList, &filePlayList, &screenPlayList, &chairManPlayList, &hasNoVideoList,
                           &hasNoAudioList, &hasNoScreenList, &hasNoFileList})
            removeName(*list, record.userName);
        // video: the user's decoder bindings are released with the play lists.
    } else if (!found && record.flag == 1) {
        insertSortedUser(record);
        SetMsg(record.userName, 1);
        if (chairman) {
            SendChairmanLoginUserData(record.userName);
            SendChairmanSelUserData(userName, 5, 1, Wire::kNoWindow);
            SendChairmanInterfaceLoginSelUserData(record.userName);
            SendChairmanSendTextLine(record.userName);
            SendMovieASKData(0, record.userName);
        }
        announceMissingStreams(record.userName);
    }
    postToMainWindow(ZEvent::UserListChanged);
}

void Zembrica::dealChatLine(const char *payload, int length)
{
    const int headSize = static_cast<int>(sizeof(CChatHead));
    const CChatHead head = Wire::readRecord<CChatHead>(payload, length);
    // The announced length is trusted only as far as the bytes received.
    const int available = std::max(0, length - headSize);
    const int textLength = std::clamp(head.textLength, 0, std::min(available, Wire::kMaxChatText));
    ReceiveRemoteMSG(head.sender, payload + std::min(length, headSize), textLength);
}

void Zembrica::dealRoomMode(const char *payload, int length)
{
    const CRoomModeData mode = Wire::readRecord<CRoomModeData>(payload, length);
    roomMode = mode.chairmanControl != 0 ? 1 : 0;
    recordingPermission = mode.recordingPermission;
    chatSound = mode.chatSound;
    if (hasMainWindow()) {
        const QString label = roomMode ? QStringLiteral("主席控制模式") : QStringLiteral("自由模式");
        queueToMainWindow([label](SessionWindow *window) { window->setRoomModeLabel(label); });
        postToMainWindow(ZEvent::RoomModeChanged);
    }
}

void Zembrica::dealRoomAssigned(const char *payload, int length)
{
    const CRoomAssigned record = Wire::readRecord<CRoomAssigned>(payload, length);
    sendSelRoomID(record.roomId);
    roomName = GbkText::readFieldUnicode(record.roomName, sizeof(record.roomName));
    ownUserId = record.userId;
    loginDialog.post(ZEvent::RoomAssigned);
}

// ---------------------------------------------------------------------------
// Chairman list: at most one name, two while the local user is chairman.

void Zembrica::AddChairManPlay(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(playListsMutex);
    const std::size_t limit = chairman ? 2 : 1;
    if (chairManPlayList.size() >= limit)
        return;
    if (!isHasChairManPlay(name))
        chairManPlayList.push_back(GbkText::readField(name, Wire::kNameSize));
}

void Zembrica::DeleteChairManPlay(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(playListsMutex);
    removeName(chairManPlayList, name);
}

bool Zembrica::isHasChairManPlay(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(playListsMutex);
    return std::any_of(chairManPlayList.begin(), chairManPlayList.end(),
                       [name](const QByteArray &n) { return sameName(n, name); });
}
