// Control-message senders: each fills one fixed record (unset bytes zero),
// frames it and sends it through UDTSendData.
#include "zembrica.h"

#include "gbktext.h"
#include "wire.h"

#include <cstring>

namespace {
// Copies the full Wire::kNameSize bytes whatever the text length, so a non-null source must point
// to a buffer of at least that size, not merely to a terminated string. A null source leaves the
// destination as it was, which means zero for callers that value-initialise their record.
void copyNameField(char *destination, const char *source)
{
    if (source)
        std::memcpy(destination, source, Wire::kNameSize);
}
} // namespace

// Frames the payload and returns what UDTSendData returns, or 0 if the arguments are refused
// before anything is framed or counted.
int Zembrica::SendDataType(const char *payload, int length, int type)
{
    // A null payload is accepted with length 0, which gives a frame without payload. The negative
    // test must come before the cast to size_t, which would turn -1 into a huge length.
    if (length < 0 || (length > 0 && !payload))
        return 0;
    const std::vector<char> frame = Wire::buildFrame(static_cast<std::uint8_t>(type), payload,
                                                     static_cast<std::size_t>(length));
    // Counted before it leaves: its answer cannot come first.
    if (type == Wire::FileList)
        fileDownload_.listRequested();
    return UDTSendData(frame.data(), static_cast<int>(frame.size()));
}

// The unnamed first argument is ignored. As in the senders below, the record's memory goes out
// byte for byte, so a change of field order, size or padding in the struct changes the message
// itself.
int Zembrica::SendLoginNameData(int, const CUserNameData &record)
{
    return SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::Login);
}

int Zembrica::SendLoginUserData(int, const CUserLoginData &record)
{
    return SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::SelectStream);
}

int Zembrica::SendUnSelectUserData(int, const CUserLoginData &record)
{
    return SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::UnselectStream);
}

int Zembrica::SendCloseUserData(int, const CUserLoginData &record)
{
    return SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::CloseVideo);
}

int Zembrica::SendSelRoomID(int, const CSelRoomData &record)
{
    return SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::EnterRoom);
}

// Stores the new room in three places: roomState_, which the other senders read for their
// messages, and the two stored records.
void Zembrica::sendSelRoomID(int id)
{
    roomState_.roomId = id;
    CSelRoomData record;
    {
        // The GUI thread enters a room, the receive thread enters it again
        // after a reconnection.
        std::lock_guard<std::mutex> lock(loginMutex_);
        selRoomData_.roomId = id;
        userLoginData_.roomId = id;
        // The copy is taken under the lock and sent after the block ends, so loginMutex_ is not
        // held during the network send and the record still matches the id just stored.
        record = selRoomData_;
    }
    SendSelRoomID(0, record);
}

void Zembrica::sendControlMessage(std::uint8_t type, const CControlMessage &message)
{
    SendDataType(reinterpret_cast<const char *>(&message), sizeof(message), type);
}

// Shared body of the select and close messages, which differ only in type. The three integers are
// narrowed to one byte each, so a window of 256 would arrive as 0.
void Zembrica::sendChairmanSelection(std::uint8_t type, const char *name, int kind, int on, int window)
{
    CControlMessage message{};
    message.byte1 = static_cast<std::uint8_t>(window);
    message.byte2 = static_cast<std::uint8_t>(kind);
    message.byte3 = static_cast<std::uint8_t>(on);
    message.roomId = roomState_.roomId;
    copyNameField(message.firstName, name);
    sendControlMessage(type, message);
}

void Zembrica::SendChairmanSelUserData(const char *name, int kind, int on, int window)
{
    sendChairmanSelection(Wire::ChairmanSelect, name, kind, on, window);
}

void Zembrica::SendChairmanCloseSelUserData(const char *name, int kind, int on, int window)
{
    sendChairmanSelection(Wire::ChairmanClose, name, kind, on, window);
}

// The addressee goes into firstName and the own name into secondName, the reverse of the parameter
// order.
void Zembrica::SendHasVideo(int kind, int has, const char *ownName, const char *addressee)
{
    CControlMessage message{};
    message.byte1 = static_cast<std::uint8_t>(kind);
    message.byte3 = static_cast<std::uint8_t>(has);
    message.roomId = roomState_.roomId;
    copyNameField(message.firstName, addressee);
    copyNameField(message.secondName, ownName);
    sendControlMessage(Wire::StreamAnnouncement, message);
}

void Zembrica::SendTextLine(int window, int on, const char *addressee)
{
    CControlMessage message{};
    message.byte1 = static_cast<std::uint8_t>(window);
    message.byte3 = static_cast<std::uint8_t>(on);
    message.roomId = roomState_.roomId;
    copyNameField(message.firstName, addressee);
    sendControlMessage(Wire::CaptionLine, message);
}

void Zembrica::SendDeleteAllVideo(int parameter, const char *name)
{
    CControlMessage message{};
    message.byte1 = static_cast<std::uint8_t>(parameter);
    message.roomId = roomState_.roomId;
    copyNameField(message.firstName, name);
    sendControlMessage(Wire::CloseAllVideo, message);
}

// Without the chairman role nothing is stored or sent and only the notice is queued. Both branches
// then reach the final update, which sets the mode actions back to the mode really in force.
void Zembrica::SetRoomModel(int mode, int recording, int sound)
{
    if (!roomState_.chairman) {
        queueToMainWindow([](SessionWindow *window) { window->showInformation(QStringLiteral("主席才有此权限")); });
    } else {
        // Any non-zero mode is stored as 1, so a call with 5 both stores and sends 1.
        roomState_.roomMode = mode != 0 ? 1 : 0;
        roomState_.recordingPermission = recording;
        roomState_.chatSound = sound;
        CControlMessage message{};
        message.byte1 = static_cast<std::uint8_t>(sound);
        message.byte3 = static_cast<std::uint8_t>(roomState_.roomMode.load());
        message.roomId = roomState_.roomId;
        message.recordingPermission = static_cast<std::uint8_t>(recording);
        message.chatSound = static_cast<std::uint8_t>(sound);
        copyNameField(message.secondName, ownName().data());
        sendControlMessage(Wire::RoomModeChange, message);
    }
    // The mode is read into a local here, so the queued call carries this value even if the mode
    // changes before it runs.
    const bool chairmanControl = roomState_.roomMode != 0;
    queueToMainWindow([chairmanControl](SessionWindow *window) { window->setModeActions(chairmanControl); });
}

// Works on the window directly instead of queueing, so it must run on the GUI thread. A refusal or
// a "no" leaves the mode alone, and setModeActions then undoes what the click changed in the
// display.
void Zembrica::SetRoomModel(SessionWindow &window)
{
    if (!roomState_.chairman) {
        window.showInformation(QStringLiteral("主席才有此权限"));
        window.setModeActions(roomState_.roomMode != 0);
        return;
    }
    // The question names the mode to change to: with roomMode 1 it offers the free mode.
    const QString question = roomState_.roomMode ? QStringLiteral("是否改变成自由模式") : QStringLiteral("是否改变成主席控制模式");
    if (window.askYesNo(QStringLiteral("是否改变会议模式"), question)) {
        // The flip comes before the message is filled, because byte3 has to carry the new mode.
        roomState_.roomMode = roomState_.roomMode ? 0 : 1;
        CControlMessage message{};
        message.byte1 = static_cast<std::uint8_t>(roomState_.chatSound.load());
        message.byte3 = static_cast<std::uint8_t>(roomState_.roomMode.load());
        message.roomId = roomState_.roomId;
        message.recordingPermission = static_cast<std::uint8_t>(roomState_.recordingPermission.load());
        message.chatSound = static_cast<std::uint8_t>(roomState_.chatSound.load());
        copyNameField(message.secondName, ownName().data());
        sendControlMessage(Wire::RoomModeChange, message);
    }
    window.setModeActions(roomState_.roomMode != 0);
}

// Travels under the same type as a room mode change, with a fixed 19 in byte1 where SetRoomModel
// puts the sound value. The room number stays zero here.
void Zembrica::SendFPScreenMode(bool on)
{
    CControlMessage message{};
    message.byte1 = 19;
    message.byte3 = on ? 1 : 0;
    copyNameField(message.secondName, ownName().data());
    sendControlMessage(Wire::RoomModeChange, message);
}

void Zembrica::SendMovieASKData(int, const char *name)
{
    if (!hasMainWindow() || !meeting_.hasMoviePlayer)
        return;
    CShortRequest request{};
    // Only the low eight bits fit this field: room 300 (0x12C) is sent as 44 (0x2C).
    request.roomIdLow = static_cast<std::uint8_t>(roomState_.roomId & 0xFF);
    copyNameField(request.userName, name);
    SendDataType(reinterpret_cast<const char *>(&request), sizeof(request), Wire::MovieRequest);
}

void Zembrica::SendChairmanSelLoginUserData(const char *user, const char *newcomer, int kind, int on, int window)
{
    CChairmanNewcomerSelection record{};
    copyNameField(record.userName, user);
    copyNameField(record.newcomer, newcomer);
    record.on = on;
    record.kind = kind;
    record.window = window;
    SendDataType(reinterpret_cast<const char *>(&record), sizeof(record), Wire::ChairmanSelectNewcomer);
}

void Zembrica::sendInterfaceState(const char *addressee, int tileCount, int fullScreen, int page)
{
    CInterfaceState state{};
    if (addressee)
        std::memcpy(state.addressee, addressee, Wire::kNameSize);
    state.roomId = roomState_.roomId;
    state.tileCount = tileCount;
    state.fullScreen = static_cast<std::uint8_t>(fullScreen);
    state.page = page;
    SendDataType(reinterpret_cast<const char *>(&state), sizeof(state), Wire::InterfaceState);
}

// Reports the chairman's current layout, and only in chairman control mode and outside the FP
// screen, whose state goes through SendChairmanFPInterfaceSel instead.
void Zembrica::SendChairmanInterfaceSelUserData(const char *addressee)
{
    if (!roomState_.chairman || !hasMainWindow() || meeting_.isFPScreen || !roomState_.roomMode)
        return;
    sendInterfaceState(addressee, meeting_.curVideoNum, meeting_.isFullVideo ? 1 : 0, meeting_.currentTabIndex);
}

void Zembrica::SendChairmanFPInterfaceSel(const char *addressee, int page)
{
    if (!roomState_.chairman)
        return;
    // The tile count of 100 stands for the split screen and is no real number of tiles;
    // SearchWindowID cuts it down to the wall's tiles.
    sendInterfaceState(addressee, 100, 0, page);
}

void Zembrica::SendChairmanInterfaceLoginSelUserData(const char *newcomer)
{
    if (!roomState_.chairman)
        return;
    if (hasMainWindow() && meeting_.isFPScreen)
        SendChairmanFPInterfaceSel(newcomer, 1);
    else
        SendChairmanInterfaceSelUserData(newcomer);
}

// Replays the selections now in force to one newcomer, one message per stream, each with on set to
// 1.
void Zembrica::SendChairmanLoginUserData(const char *newcomer)
{
    std::deque<QByteArray> audio, document, screen;
    {
        // One hold spans the three copies so that they are taken together. The sends below work on
        // the copies, after the block has ended.
        const auto lists = playLists_.hold();
        audio = playLists_.names(NameList::Audio);
        document = playLists_.names(NameList::Document);
        screen = playLists_.names(NameList::Screen);
    }
    // The sender copies kNameSize bytes, more than a short QByteArray may own, so each entry is
    // first written into this full-size buffer. Reusing it is fine because the sender copies it
    // into its own record before the next fill.
    char name[Wire::kNameSize];
    auto fill = [&name](const QByteArray &gbk) { GbkText::writeFieldBytes(name, Wire::kNameSize, gbk); };
    for (const QByteArray &entry : audio) {
        fill(entry);
        SendChairmanSelLoginUserData(name, newcomer, Wire::KindAudio, 1, Wire::kNoWindow);
    }
    // Video selections are left out while the FP screen is on; the other three lists are replayed
    // either way.
    if (!(hasMainWindow() && meeting_.isFPScreen)) {
        for (const auto &binding : chairmanVideoSelections()) {
            fill(binding.first);
            SendChairmanSelLoginUserData(name, newcomer, Wire::KindVideo, 1, binding.second);
        }
    }
    for (const QByteArray &entry : document) {
        fill(entry);
        SendChairmanSelLoginUserData(name, newcomer, 3, 1, Wire::kNoWindow);
    }
    for (const QByteArray &entry : screen) {
        fill(entry);
        SendChairmanSelLoginUserData(name, newcomer, 4, 1, Wire::kNoWindow);
    }
}

// The payload is a single zero byte, so the frame is not empty.
void Zembrica::SendKeepAlive()
{
    const char reserved = 0;
    SendDataType(&reserved, 1, Wire::KeepAlive);
}
