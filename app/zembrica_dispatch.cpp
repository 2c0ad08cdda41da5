// The dispatcher: the only reader of incoming messages. Runs on the receive
// thread; windows learn of changes through posted events and queued calls.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "customevents.h"
#include "recordevents.h"
#include "wire.h"

#include <algorithm>
#include <cstring>

// Routes one message by its type byte: most types go to a handler with payload and length
// unchanged, so each handler copes with short input itself, and the small cases are done in place.
// The result is 1 on every path, also for a null payload, a negative length or an unknown type, so
// it does not tell the caller whether the message was used.
int Zembrica::DealTCPData(char *payload, int length, char type)
{
    if (!payload || length < 0)
        return 1;
    // Plain char may be signed. Through uint8_t a byte of 0x80 or above becomes 128 to 255 and not
    // a negative number that no case label would match.
    const auto messageType = static_cast<std::uint8_t>(type);
    switch (messageType) {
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
    case Wire::WrongPassword:
    case Wire::TooManyConnections:
        dealLoginRefusal(messageType);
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
        dealShareFrame(payload, length, messageType);
        break;

    // The server's send gates of the own streams.
    case Wire::CameraAllowed:
    case Wire::CameraStopped:
        // Both types of a pair share one body, so the comparison gives 1 for the allowing type and
        // 0 for the stopping one. The pairs below work the same way.
        mediaChannels_.videoLink().sendVideo = messageType == Wire::CameraAllowed ? 1 : 0;
        break;
    case Wire::AudioAllowed:
    case Wire::AudioStopped:
        mediaChannels_.videoLink().sendAudio = messageType == Wire::AudioAllowed ? 1 : 0;
        break;
    case Wire::DocumentAllowed:
    case Wire::DocumentStopped:
        mediaChannels_.fileLink().sendDocument = messageType == Wire::DocumentAllowed ? 1 : 0;
        break;
    case Wire::ScreenAllowed:
    case Wire::ScreenStopped:
        mediaChannels_.screenLink().sendScreen = messageType == Wire::ScreenAllowed ? 1 : 0;
        // Of these gates only the screen's is also reported to the main window.
        postToMainWindow(messageType == Wire::ScreenAllowed ? ZEvent::OwnScreenShared : ZEvent::OwnScreenUnshared);
        break;

    case Wire::ChairmanSelect:
    case Wire::ChairmanSelectNewcomer:
        dealChairmanSelection(payload, length);
        break;
    case Wire::PictureChunk:
        dealPictureChunk(payload, length);
        break;
    case Wire::ChairmanClose:
        dealChairmanCloseWindow(payload, length);
        break;
    case Wire::InterfaceState:
        // A longer payload keeps only its first 48 bytes.
        postToMainWindow(ZEvent::ApplyInterfaceState, Wire::readRecord<CInterfaceState>(payload, length));
        break;
    case Wire::SpeakRequest:
        // Only the chairman's client passes a request on; for everybody else the message ends
        // here.
        if (roomState_.chairman) {
            // Each request carries its requester: every one is answered.
            const CShortRequest request = Wire::readRecord<CShortRequest>(payload, length);
            postToMainWindow(ZEvent::SpeakRequest, ZEvent::Person{GbkText::readField(request.userName, Wire::kNameSize)});
        }
        break;
    case Wire::SpeakAnswer:
        dealSpeakAnswer(payload, length);
        break;
    case Wire::CaptionLine: {
        const CControlMessage message = Wire::readRecord<CControlMessage>(payload, length);
        // A window number above the last video window drops the message. byte3 counts only as zero
        // or non-zero.
        if (message.byte1 <= Wire::kLastVideoWindow)
            ReceiveTextLine(message.byte1, message.byte3 != 0);
        break;
    }

    case Wire::FileList:
        dealFileList(payload, length);
        break;
    case Wire::FileDownload:
        dealDownloadData(payload, length);
        break;
    case Wire::FileCancel:
        dealDownloadAborted();
        break;
    case Wire::FileNotice:
    case Wire::FileOffer:
        // The order matters: the offer is stored first, and the event follows only if it was
        // taken, so the window finds an entry when it asks. A FileNotice is stored without an
        // event and waits until offerWaitingDownload() posts one.
        if (dealFileNotice(payload, length) && messageType == Wire::FileOffer)
            postToMainWindow(ZEvent::FileOffered);
        break;

    case Wire::LoginPassword:
    case Wire::SuperPassword: {
        // int32 at bytes 4-7: non-zero when the password was changed.
        struct Result {
            std::int32_t unused;
            std::int32_t done;
        };
        const Result result = Wire::readRecord<Result>(payload, length);
        const int event = result.done != 0 ? ZEvent::PasswordChanged : ZEvent::PasswordRefused;
        // Both password types give the same two events; only the receiving dialog differs.
        postToDialog(messageType == Wire::LoginPassword ? &DialogReceivers::passwordDialog
                                                        : &DialogReceivers::adminPasswordPage,
                     event);
        break;
    }
    case Wire::ManagementPassword:
        // Only the character '1' in the first byte is an acceptance. An empty payload counts as a
        // refusal.
        dealManagementAnswer(length > 0 && payload[0] == '1');
        break;
    case Wire::DepartmentList:
    case Wire::AdminUserList:
    case Wire::AdminRoomList:
    case Wire::RoomAccess:
    case Wire::ConferenceContent:
    case Wire::SignRecords:
    case Wire::Notes:
    case Wire::VoteList:
    case Wire::VoteResult:
    case Wire::VoteInformation:
        dealXmlRecords(messageType, payload, length);
        break;
    case Wire::VoteNotice97:
        // The event numbers do not follow the message types: 97 gives 1148, 98 gives 1150 and 100
        // gives 1149.
        postToDialog(&DialogReceivers::votingDialog, ZEvent::VoteState1148);
        break;
    case Wire::VoteNotice98:
        postToDialog(&DialogReceivers::votingDialog, ZEvent::VoteState1150);
        break;
    case Wire::VoteNotice100:
        postToDialog(&DialogReceivers::votingDialog, ZEvent::VoteState1149);
        break;

    case Wire::VideoRotation:
        dealRotation(payload, length);
        break;
    case Wire::StreamAnnouncement:
        dealStreamAnnouncement(payload, length);
        break;
    case Wire::CloseAllVideo:
        postToMainWindow(ZEvent::CloseAllVideo);
        break;
    case Wire::MovieRequest:
    case Wire::MovieAnswer:
    case Wire::MovieSettings:
    case Wire::MovieVideo:
    case Wire::MovieAudio:
        dealMovieMessage(messageType, payload, length);
        break;
    default:
        break; // not handled: dropped
    }
    return 1;
}

void Zembrica::dealLoginRefusal(std::uint8_t type)
{
    // The meeting window logged in again after a loss (the server may still
    // hold the lost connection's login): the attempt failed, and the window
    // tries again later on this connection, which stays open.
    if (roomState_.reconnecting && hasMainWindow()) {
        // All three refusals become the same event here, so the reason is not passed on. The
        // reconnecting flag stays set: the next refusal takes this path too, until
        // dealRoomRecord() meets the end of a room list and clears it.
        postToMainWindow(ZEvent::ConnectionLost);
        return;
    }
    if (type == Wire::NameInUse)
        postToLoginDialog(ZEvent::NameInUse);
    else if (type == Wire::WrongPassword)
        postToLoginDialog(ZEvent::WrongPassword);
    else
        postToLoginDialog(ZEvent::TooManyConnections);
}

// Takes the room list one record at a time. A record with endOfList 0 is a room; the one that
// closes the list is no room but carries the own user id in the field that otherwise holds a user
// count.
void Zembrica::dealRoomRecord(const char *payload, int length)
{
    const CRoomData record = Wire::readRecord<CRoomData>(payload, length);
    if (record.endOfList == 0) {
        roomUserLists_.addRoom(record);
        return;
    }
    // Stored before anything else is done: dealAudioFrame() drops frames that carry this id, and
    // sendMicrophoneFrame() puts it on outgoing ones.
    roomState_.ownUserId = record.userCountOrUserId;
    if (roomState_.reconnecting) {
        // The room id kept from before the loss goes out first, ahead of the stream announcements
        // and the management login. Once the flag is cleared, a later refusal or list end goes to
        // the login dialog again.
        sendSelRoomID(roomState_.roomId);
        roomState_.reconnecting = 0;
        // Back in the room: what the room knew of the own streams may be gone.
        if (hasMainWindow())
            announceOwnStreams();
        renewManagementLogin();
        postToMainWindow(ZEvent::UserListChanged);
        // Back in the room. After a refused login the new one went out on
        // the open connection, with no connect to tell the window: the
        // window restores the streams from here too (its one timer counts
        // from the later of the two).
        if (roomState_.mainWindowReady)
            postToMainWindow(ZEvent::Reconnected);
    } else {
        postToLoginDialog(ZEvent::RoomListComplete);
    }
}

// Notes what is asked before sending it, so the answer, which is handled on the receive thread,
// finds managementAsked_ filled. The lock is released before the send, so nobody waits for it
// behind the network.
void Zembrica::sendManagementLogin(const CUserNameData &record)
{
    {
        std::lock_guard<std::mutex> lock(managementMutex_);
        managementAsked_ = record;
        // Marks this as a login by hand: its answer is to reach the password dialog, also when a
        // renewal was still waiting for one.
        managementRenewing_ = false;
    }
    SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::ManagementPassword);
}

// Keeps the stored login usable for the next renewal after the password was changed. Without an
// accepted login there is nothing to update.
void Zembrica::managementPasswordChanged(const QString &password)
{
    std::lock_guard<std::mutex> lock(managementMutex_);
    if (managementLogin_)
        GbkText::writeField(managementLogin_->password, Wire::kNameSize, password);
}

// Sends the accepted management login again after a reconnect, without asking the user. If none
// was accepted, or the last one was refused, nothing is sent.
void Zembrica::renewManagementLogin()
{
    CUserNameData record{};
    {
        std::lock_guard<std::mutex> lock(managementMutex_);
        if (!managementLogin_)
            return;
        // Copied out under the lock so that the send below can run without it.
        record = *managementLogin_;
        managementAsked_ = record;
        managementRenewing_ = true;
    }
    SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::ManagementPassword);
}

// Settles the login last asked for. Acceptance makes it the stored login that
// renewManagementLogin() repeats; a refusal forgets the stored one, so the next reconnect renews
// nothing.
void Zembrica::dealManagementAnswer(bool accepted)
{
    bool renewal = false;
    {
        std::lock_guard<std::mutex> lock(managementMutex_);
        // Read and cleared in one step under the lock, so the mark counts for a single answer. The
        // copy is needed because the messages below are sent after the lock is gone.
        renewal = managementRenewing_;
        managementRenewing_ = false;
        // An acceptance with nothing asked takes neither branch, and the stored login stays as it
        // is.
        if (accepted && managementAsked_)
            managementLogin_ = managementAsked_;
        else if (!accepted)
            managementLogin_.reset();
        managementAsked_.reset();
    }
    if (renewal) {
        // The administration is open already; only a refusal is news.
        if (!accepted)
            ShowMessage(QStringLiteral("超级管理员密码已失效，请重新进入会议管理"));
        return;
    }
    if (accepted) {
        postToDialog(&DialogReceivers::enterPWDialog, ZEvent::ManagementAccepted);
        postToMainWindow(ZEvent::OpenAdministration);
    } else {
        postToDialog(&DialogReceivers::enterPWDialog, ZEvent::ManagementRefused);
    }
}

void Zembrica::insertSortedUser(const CPlayerData &record)
{
    roomUserLists_.insertUser(record);
}

// Tells the addressee which own streams are absent, one message for each missing kind; streams
// that exist are not mentioned. Kind 1 is the audio.
void Zembrica::announceMissingStreams(const char *addressee)
{
    // Without a meeting window only the audio is announced.
    const bool window = hasMainWindow();
    // Taken once before the loop, so that all four kinds are judged by the same state.
    const std::array<bool, 4> has = ownStreams();
    for (int kind = 0; kind < 4; ++kind) {
        // Audio is missing when sending is off or, with a window, when has[1] is false; the other
        // kinds need a window to be missing at all. With a window, sendAudio 1 and has {true,
        // true, false, false}, kinds 2 and 3 are sent. Without a window and with sendAudio 0, only
        // kind 1 is.
        const bool missing = kind == 1 ? !streamSettings_.sendAudio || (window && !has[1]) : window && !has[static_cast<std::size_t>(kind)];
        if (missing)
            SendHasVideo(kind, 0, ownName().data(), addressee);
    }
}

void Zembrica::dealUserRecord(const char *payload, int length)
{
    const CPlayerData record = Wire::readRecord<CPlayerData>(payload, length);
    // A non-zero flag closes the list; the rest of that record is not used.
    if (record.flag != 0) {
        roomState_.userListComplete = 1;
        return;
    }
    insertSortedUser(record);
    // The own record is inserted like the others but gets no SetMsg(). The names are compared as
    // Unicode text, not as raw field bytes.
    const bool isOwnRecord = GbkText::readFieldUnicode(record.userName, Wire::kNameSize) == ownNameUnicode();
    if (!isOwnRecord)
        SetMsg(record.userName, 1);
    if (roomState_.chairman)
        SendChairmanSelUserData(ownName().data(), 5, 1, Wire::kNoWindow);
    announceMissingStreams(record.userName);
}

// Handles a user's coming (flag 1) and going (flag 0). A departure of somebody not listed or an
// arrival of somebody already listed changes no list, so a repeated message does not announce the
// user twice.
void Zembrica::dealPresence(const char *payload, int length)
{
    const CPlayerData record = Wire::readRecord<CPlayerData>(payload, length);
    const QByteArray name = GbkText::readField(record.userName, Wire::kNameSize);
    // For a departure the search and the removal are one call, whose result says whether the user
    // was there. Any other flag only looks the name up.
    const bool found = record.flag == 0 ? roomUserLists_.removeUser(name) : roomUserLists_.hasUser(name);
    if (found && record.flag == 0) {
        SetMsg(record.userName, 0);
        // Kept to the end of this block, over all nine deletions. The name leaves the play lists
        // and the no-stream lists alike, or a later user of the same name would inherit the
        // entries.
        const auto lists = playLists_.hold();
        DeleteAudioPlay(record.userName);
        DeleteVideoPlay(record.userName);
        DeleteFilePlay(record.userName);
        DeleteScreenPlay(record.userName);
        DeleteChairManPlay(record.userName);
        DeleteHasNoVideo(record.userName);
        DeleteHasNoAudio(record.userName);
        DeleteHasNoScreen(record.userName);
        DeleteHasNoFile(record.userName);
    } else if (!found && record.flag == 1) {
        insertSortedUser(record);
        SetMsg(record.userName, 1);
        // The newcomer has not seen earlier orders, so the chairman's client sends its state now.
        // Four of these calls take the newcomer's name; the selection of kind 5 names the chairman
        // himself.
        if (roomState_.chairman) {
            SendChairmanLoginUserData(record.userName);
            SendChairmanSelUserData(ownName().data(), 5, 1, Wire::kNoWindow);
            SendChairmanInterfaceLoginSelUserData(record.userName);
            SendChairmanSendTextLine(record.userName);
            SendMovieASKData(0, record.userName);
        }
        announceMissingStreams(record.userName);
    }
    // Posted on every path, also when nothing was changed.
    postToMainWindow(ZEvent::UserListChanged);
}

void Zembrica::dealChatLine(const char *payload, int length)
{
    const int headSize = static_cast<int>(sizeof(CChatHead));
    const CChatHead head = Wire::readRecord<CChatHead>(payload, length);
    // The announced length is trusted only as far as the bytes received.
    const int available = std::max(0, length - headSize);
    // The smallest of three limits wins: with 20 bytes after the head and an announced length of
    // 500, 20 are used; an announced -1 gives 0. Because available is never below 0, the upper
    // bound cannot fall below the lower one, which std::clamp requires.
    const int textLength = std::clamp(head.textLength, 0, std::min(available, Wire::kMaxChatText));
    // For a payload shorter than the head the pointer stops at its end and the length is 0, so no
    // byte beyond it is read.
    ReceiveRemoteMSG(head.sender, payload + std::min(length, headSize), textLength);
}

void Zembrica::dealRoomMode(const char *payload, int length)
{
    const CRoomModeData mode = Wire::readRecord<CRoomModeData>(payload, length);
    // Reduced to 0 or 1; dealSpeakAnswer() picks its notice by it. The two values below are kept
    // as received.
    roomState_.roomMode = mode.chairmanControl != 0 ? 1 : 0;
    roomState_.recordingPermission = mode.recordingPermission;
    roomState_.chatSound = mode.chatSound;
    // The window marks the mode's menu entry and names it in the status bar.
    if (hasMainWindow())
        postToMainWindow(ZEvent::RoomModeChanged);
}

// The server has chosen the room: the client confirms it with sendSelRoomID(). Name and id are
// stored before the event is posted, so the login dialog finds them in place when it handles it.
void Zembrica::dealRoomAssigned(const char *payload, int length)
{
    const CRoomAssigned record = Wire::readRecord<CRoomAssigned>(payload, length);
    sendSelRoomID(record.roomId);
    setRoomName(GbkText::readFieldUnicode(record.roomName, sizeof(record.roomName)));
    roomState_.ownUserId = record.userId;
    postToLoginDialog(ZEvent::RoomAssigned);
}
