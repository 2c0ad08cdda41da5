// Play lists (whose audio, document area and screen the local user receives,
// who is chairman) and has-no lists (who announced having no such stream).
// Video is tracked by the decoder bindings (zembrica_videobinding.cpp).
//
// The lists themselves are PlayLists (playlists.h); the switch below holds
// them for its whole change while it calls the single operations. Messages
// go out through the senders, widget changes are queued to the GUI thread.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "customevents.h"
#include "wire.h"

#include <algorithm>
#include <cstring>

namespace {
// A null pointer gives the same empty array as a blank field, so the callers below need one
// isEmpty() check to turn both away.
QByteArray nameOf(const char *name)
{
    return name ? GbkText::readField(name, Wire::kNameSize) : QByteArray();
}

// A list entry as the 30-byte field the senders copy from.
struct NameField {
    // The zero initialiser of bytes runs before this body although it stands below it, so whatever
    // writeFieldBytes leaves untouched is zero. A temporary NameField lives until the end of the
    // full expression, long enough for a call that takes its bytes.
    explicit NameField(const QByteArray &gbk) { GbkText::writeFieldBytes(bytes, Wire::kNameSize, gbk); }
    char bytes[Wire::kNameSize] = {};
};

CUserLoginData selectionRecord(int roomId, const QByteArray &gbk, int kind)
{
    CUserLoginData record;
    // Clears the padding and the fields not set below as well, so no leftover stack bytes go out
    // with the record.
    std::memset(&record, 0, sizeof(record));
    record.roomId = roomId;
    GbkText::writeFieldBytes(record.userName, Wire::kNameSize, gbk);
    record.kind = static_cast<std::uint8_t>(kind);
    return record;
}

// Outgoing chairman kinds of the four streams.
constexpr int kChairmanVideo = 0;
// These numbers differ from the 0 to 3 used by markHasNo and ownStreams: the screen is 4 here but
// 2 there, while the document is 3 in both. Don't pass one where the other is expected.
constexpr int kChairmanAudio = 1;
constexpr int kChairmanDocument = 3;
constexpr int kChairmanScreen = 4;
} // namespace

// ---------------------------------------------------------------------------
// Selecting and unselecting one stream

void Zembrica::selectPlayer(const char *name, int kind)
{
    const QByteArray gbk = nameOf(name);
    // The range check relies on KindVideo being the lowest and KindScreen the highest of the
    // stream kinds.
    if (gbk.isEmpty() || kind < Wire::KindVideo || kind > Wire::KindScreen)
        return;
    // The watched name is what deleteSharePlay later compares with to decide whether the share in
    // the window has ended. Without a main window it stays as it was, but the request below is
    // still sent.
    if ((kind == Wire::KindDocument || kind == Wire::KindScreen) && hasMainWindow()) {
        const bool document = kind == Wire::KindDocument;
        playLists_.setWatched(document, gbk);
        postToMainWindow(document ? ZEvent::WatchingDocument : ZEvent::WatchingScreen, ZEvent::Person{gbk});
    }
    SendLoginUserData(0, selectionRecord(roomState_.roomId, gbk, kind));
}

// Sends the selections again for the names already in the lists. The lists themselves are not
// changed.
void Zembrica::selectPlayer()
{
    std::deque<QByteArray> audio, document, screen;
    {
        // One hold over the three copies makes them a picture of the same moment. It ends with the
        // block, so the sending below works on the copies without this hold.
        const auto lists = playLists_.hold();
        audio = playLists_.names(NameList::Audio);
        document = playLists_.names(NameList::Document);
        screen = playLists_.names(NameList::Screen);
    }
    for (const QByteArray &name : audio)
        selectPlayer(NameField(name).bytes, Wire::KindAudio);
    for (const QByteArray &name : document) {
        selectPlayer(NameField(name).bytes, Wire::KindDocument);
        newSelectPlay(Wire::KindDocument);
    }
    for (const QByteArray &name : screen) {
        selectPlayer(NameField(name).bytes, Wire::KindScreen);
        newSelectPlay(Wire::KindScreen);
    }
}

// Requests the whole list of one kind, not a single name, so a caller must update the list first.
// For video or an unknown kind the names stay empty and nothing is sent.
void Zembrica::newSelectPlay(int kind)
{
    std::deque<QByteArray> names;
    if (kind == Wire::KindAudio)
        names = playLists_.names(NameList::Audio);
    else if (kind == Wire::KindDocument)
        names = playLists_.names(NameList::Document);
    else if (kind == Wire::KindScreen)
        names = playLists_.names(NameList::Screen);
    // The share decoder is prepared before the request goes out, so that it is set up before the
    // stream asked for can arrive.
    for (const QByteArray &name : names) {
        if (kind == Wire::KindDocument)
            deliverFileSetting();
        else if (kind == Wire::KindScreen)
            deliverScreenSetting();
        selectPlayer(NameField(name).bytes, kind);
    }
}

void Zembrica::deliverScreenSetting()
{
    prepareShareDecoder(&mediaChannels_.screenLink(), false);
}

void Zembrica::deliverFileSetting()
{
    prepareShareDecoder(&mediaChannels_.fileLink(), true);
}

// Stops the stream but leaves the play lists alone: the callers in the central switch and in
// addSharePlay take the name off the list themselves, before they call this.
void Zembrica::unSelectPlayer(const char *name, int kind)
{
    const QByteArray gbk = nameOf(name);
    if (gbk.isEmpty())
        return;
    switch (kind) {
    case Wire::KindVideo:
        // Releases every binding of the name and sends the type 39.
        stopUserVideo(NameField(gbk).bytes);
        break;
    case Wire::KindAudio:
        SendUnSelectUserData(0, selectionRecord(roomState_.roomId, gbk, kind));
        break;
    case Wire::KindDocument:
        SendUnSelectUserData(0, selectionRecord(roomState_.roomId, gbk, kind));
        // Posted whether or not this user was the one watched. deleteSharePlay may have posted the
        // same event just before, so the window can get it twice for one stop.
        postToMainWindow(ZEvent::DocumentEnded);
        break;
    case Wire::KindScreen:
        SendUnSelectUserData(0, selectionRecord(roomState_.roomId, gbk, kind));
        postToMainWindow(ZEvent::ScreenEnded);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The central switch

void Zembrica::SendUserListData(const char *name, const QString &kind, int on)
{
    const QByteArray gbk = nameOf(name);
    if (gbk.isEmpty())
        return;
    // An own copy of the name, used by all steps below, so they don't depend on the caller's
    // buffer.
    const NameField field(gbk);
    // AddFilePlay, DeleteFilePlay and their screen twins take hold() again further down, so it
    // must be possible to nest it on one thread.
    const auto lists = playLists_.hold();
    if (kind == QLatin1String("audio")) {
        if (isHasAudioPlay(field.bytes)) {
            // Already heard: on changes no list but still selects everyone again.
            if (!on) {
                // The name has to leave the list before newSelectPlay runs below, as that requests
                // each name still listed. With A and B listed, switching A off unselects A and
                // then requests B; in the other order A would be requested again at once.
                DeleteAudioPlay(field.bytes);
                unSelectPlayer(field.bytes, Wire::KindAudio);
            }
        } else {
            if (!on)
                return;
            AddAudioPlay(field.bytes);
        }
        newSelectPlay(Wire::KindAudio);
        if (roomState_.chairman)
            SendChairmanSelUserData(field.bytes, kChairmanAudio, on ? 1 : 0, Wire::kNoWindow);
    } else if (kind == QLatin1String("video")) {
        if (isHasVideoPlay(field.bytes)) {
            // Unlike audio, a repeated on ends here: no second window is searched and the chairman
            // sends nothing.
            if (on)
                return;
            unSelectPlayer(field.bytes, Wire::KindVideo);
            if (roomState_.chairman)
                SendChairmanSelUserData(field.bytes, kChairmanVideo, 0, Wire::kNoWindow);
        } else {
            if (!on)
                return;
            // curVideoNum holds 100 in the split-screen state: use the tiles shown.
            const int tiles = hasMainWindow() ? meeting_.wallTilesShown() : 1;
            // The search starts from ownWindowIndex, the place remembered after the last video
            // opened here.
            const int videoWindow = SearchWindowID(roomState_.ownWindowIndex, tiles);
            OpenVideoPlayer(field.bytes, videoWindow);
            // Moves on to the next tile and wraps round: with 4 tiles, window 2 gives 3 and window
            // 3 gives 0. Without a main window tiles is 1 and the result is 0. The tile count must
            // not be 0, since it is the divisor.
            roomState_.ownWindowIndex = (videoWindow + 1) % tiles;
            if (roomState_.chairman)
                SendChairmanSelUserData(field.bytes, kChairmanVideo, 1, videoWindow);
        }
    } else if (kind == QLatin1String("file") || kind == QLatin1String("screen")) {
        const bool document = kind == QLatin1String("file");
        const int selection = document ? Wire::KindDocument : Wire::KindScreen;
        const int chairmanKind = document ? kChairmanDocument : kChairmanScreen;
        const bool listed = document ? isHasFilePlay(field.bytes) : isHasScreenPlay(field.bytes);
        if (listed) {
            if (on)
                return;
            // Off the list first, for the same reason as with audio: newSelectPlay below requests
            // what is left in it.
            if (document)
                DeleteFilePlay(field.bytes);
            else
                DeleteScreenPlay(field.bytes);
            unSelectPlayer(field.bytes, selection);
            newSelectPlay(selection);
            if (roomState_.chairman)
                SendChairmanSelUserData(field.bytes, chairmanKind, 0, Wire::kNoWindow);
            const int tab = document ? 2 : 1;
            queueToMainWindow([tab](SessionWindow *window) { window->clearSharePicture(tab); });
        } else {
            if (!on)
                return;
            // If another user's share was listed, this call has already stopped it when it
            // returns, so newSelectPlay requests the new name and not the old one.
            if (document)
                AddFilePlay(field.bytes);
            else
                AddScreenPlay(field.bytes);
            newSelectPlay(selection);
            if (roomState_.chairman)
                SendChairmanSelUserData(field.bytes, chairmanKind, 1, Wire::kNoWindow);
        }
    }
}

// ---------------------------------------------------------------------------
// Adding

void Zembrica::AddAudioPlay(const char *name)
{
    const QByteArray gbk = nameOf(name);
    if (!gbk.isEmpty())
        playLists_.add(NameList::Audio, gbk);
}

void Zembrica::AddChairManPlay(const char *name)
{
    const QByteArray gbk = nameOf(name);
    // Held across the size check and the add, so that two threads can't both find room and exceed
    // the limit.
    const auto lists = playLists_.hold();
    // The own name and one more while chairman, else only one.
    const std::size_t limit = roomState_.chairman ? 2 : 1;
    if (gbk.isEmpty() || playLists_.size(NameList::Chairman) >= limit)
        return;
    playLists_.add(NameList::Chairman, gbk);
}

void Zembrica::AddFilePlay(const char *name)
{
    addSharePlay(true, name);
}

void Zembrica::AddScreenPlay(const char *name)
{
    addSharePlay(false, name);
}

void Zembrica::addSharePlay(bool document, const char *name)
{
    const QByteArray gbk = nameOf(name);
    const auto lists = playLists_.hold();
    const NameList list = document ? NameList::Document : NameList::Screen;
    // A name already listed is left as it is. Without this check the user would be taken for the
    // previous one, and his own share stopped and started anew.
    if (gbk.isEmpty() || playLists_.contains(list, gbk))
        return;
    if (playLists_.empty(list)) {
        playLists_.add(list, gbk);
        return;
    }
    // One document area, one screen at a time: the one watched so far is stopped.
    const NameField previous(playLists_.names(list).front());
    // previous is a copy, so the name outlives its list entry. With A listed and B coming, A is
    // removed and unselected, a chairman announces the 0 for A, and then B is added. Requesting B
    // is left to the caller.
    deleteSharePlay(document, previous.bytes);
    unSelectPlayer(previous.bytes, document ? Wire::KindDocument : Wire::KindScreen);
    if (roomState_.chairman)
        SendChairmanSelUserData(previous.bytes, document ? kChairmanDocument : kChairmanScreen, 0, Wire::kNoWindow);
    playLists_.add(list, gbk);
    postToMainWindow(ZEvent::UserListChanged);
}

// ---------------------------------------------------------------------------
// Removing

void Zembrica::DeleteAudioPlay(const char *name)
{
    playLists_.remove(NameList::Audio, nameOf(name));
}

void Zembrica::DeleteChairManPlay(const char *name)
{
    playLists_.remove(NameList::Chairman, nameOf(name));
}

void Zembrica::DeleteFilePlay(const char *name)
{
    deleteSharePlay(true, name);
}

void Zembrica::DeleteScreenPlay(const char *name)
{
    deleteSharePlay(false, name);
}

void Zembrica::deleteSharePlay(bool document, const char *name)
{
    const QByteArray gbk = nameOf(name);
    const auto lists = playLists_.hold();
    // The user being watched ends his share in the main window.
    const QByteArray watched = playLists_.watched(document);
    // The test goes by the watched name, not by the list, so the event can go out for a name that
    // is not listed. The empty check keeps a missing name from matching an empty watched name.
    if (!gbk.isEmpty() && hasMainWindow() && GbkText::toUnicode(watched) == GbkText::toUnicode(gbk))
        postToMainWindow(document ? ZEvent::DocumentEnded : ZEvent::ScreenEnded);
    const int tab = document ? 2 : 1;
    // The picture is cleared when remove reports a change; a name that was not listed leaves the
    // tab as it is.
    if (playLists_.remove(document ? NameList::Document : NameList::Screen, gbk))
        queueToMainWindow([tab](SessionWindow *w) { w->clearSharePicture(tab); });
}

// Off a has-no list the user counts as having the stream again. These four post no
// UserListChanged, unlike dealStreamAnnouncement, so showing the change is up to the caller.
void Zembrica::DeleteHasNoVideo(const char *name)
{
    playLists_.remove(NameList::NoVideo, nameOf(name));
}

void Zembrica::DeleteHasNoAudio(const char *name)
{
    playLists_.remove(NameList::NoAudio, nameOf(name));
}

void Zembrica::DeleteHasNoScreen(const char *name)
{
    playLists_.remove(NameList::NoScreen, nameOf(name));
}

void Zembrica::DeleteHasNoFile(const char *name)
{
    playLists_.remove(NameList::NoDocument, nameOf(name));
}

// ---------------------------------------------------------------------------
// Membership

bool Zembrica::isHasAudioPlay(const char *name) const { return playLists_.contains(NameList::Audio, nameOf(name)); }
bool Zembrica::isHasFilePlay(const char *name) const { return playLists_.contains(NameList::Document, nameOf(name)); }
bool Zembrica::isHasScreenPlay(const char *name) const { return playLists_.contains(NameList::Screen, nameOf(name)); }
bool Zembrica::isHasChairManPlay(const char *name) const { return playLists_.contains(NameList::Chairman, nameOf(name)); }
// True here means the user has no such stream, the opposite sense to the play list tests above.
bool Zembrica::isHasNoVideo(const char *name) const { return playLists_.contains(NameList::NoVideo, nameOf(name)); }
bool Zembrica::isHasNoAudio(const char *name) const { return playLists_.contains(NameList::NoAudio, nameOf(name)); }
bool Zembrica::isHasNoScreen(const char *name) const { return playLists_.contains(NameList::NoScreen, nameOf(name)); }
bool Zembrica::isHasNoFile(const char *name) const { return playLists_.contains(NameList::NoDocument, nameOf(name)); }

bool Zembrica::anyChairManPlay() const
{
    return !playLists_.empty(NameList::Chairman);
}

bool Zembrica::anyScreenPlay() const
{
    return !playLists_.empty(NameList::Screen);
}

// The index counts in the room's user list, not in one of the play lists.
QByteArray Zembrica::returnPlayerName(int index) const
{
    return roomUserLists_.userNameAt(index);
}

// ---------------------------------------------------------------------------
// Own-stream announcements of the others (type 61)

bool Zembrica::markHasNo(int kind, const QByteArray &gbkName, bool hasNone)
{
    // The position is the kind number: 0 video, 1 audio, 2 screen, 3 document. ownStreams must
    // keep the same order, because announceOwnStream uses one number for both.
    const NameList lists[] = {NameList::NoVideo, NameList::NoAudio, NameList::NoScreen, NameList::NoDocument};
    // The kind may come straight from a received message, so it is checked before it indexes the
    // array.
    if (kind < 0 || kind >= 4 || gbkName.isEmpty())
        return false;
    const NameList list = lists[kind];
    // The result tells whether the list changed, which announceOwnStream uses to decide on
    // redrawing the user list.
    return hasNone ? playLists_.add(list, gbkName) : playLists_.remove(list, gbkName);
}

void Zembrica::dealStreamAnnouncement(const char *payload, int length)
{
    const CControlMessage message = Wire::readRecord<CControlMessage>(payload, length);
    // byte1 is the kind and byte3 is 0 for no stream: 2 and 0 put the sender's name on the
    // NoScreen list, 2 and 1 take it off. The result is not used, so the list is refreshed even
    // when nothing changed.
    markHasNo(message.byte1, nameOf(message.secondName), message.byte3 == 0);
    postToMainWindow(ZEvent::UserListChanged);
}

// ---------------------------------------------------------------------------
// Own-stream announcements to the others

std::array<bool, 4> Zembrica::ownStreams() const
{
    // The camera's place may be taken by the network camera.
    return {{meeting_.isVideoOpen || cameras_.networkCameraOpen(), streamSettings_.sendAudio && meeting_.isAudioOpen,
             !meeting_.stopSendingScreen, !meeting_.stopSendingDocument}};
}

void Zembrica::announceOwnStream(int kind)
{
    // Must come before the cast below, which would turn -1 into a huge index.
    if (kind < 0 || kind >= 4)
        return;
    // Read afresh at each call, so call this after the stream's state has changed, not before.
    const bool has = ownStreams()[static_cast<std::size_t>(kind)];
    // Kept in a local so that own.data() stays valid for both the message and the own list entry.
    const Wire::NameField own = ownName();
    // An all-zero name field in the receiver's place addresses the whole room.
    const char everybody[Wire::kNameSize] = {};
    SendHasVideo(kind, has ? 1 : 0, own.data(), everybody);
    // The own row of the user list shows it too.
    if (markHasNo(kind, nameOf(own.data()), !has))
        postToMainWindow(ZEvent::UserListChanged);
}

void Zembrica::announceOwnStreams()
{
    // Each kind is announced in a message of its own, and each reads the current state again.
    for (int kind = 0; kind < 4; ++kind)
        announceOwnStream(kind);
}
