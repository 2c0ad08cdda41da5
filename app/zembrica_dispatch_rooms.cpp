// The dispatcher's handlers of the chairman's orders, the speak answer, the
// picture chunks, the file store and the XML records. Receive thread only;
// windows learn of changes through posted events and queued calls.
#include "zembrica.h"

#include "CConferenceManager.h"
#include "ConfContent.h"
#include "Note.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "sign.h"
#include "voteInfo.h"
#include "xmldocument.h"
#include "customevents.h"
#include "recordevents.h"
#include "wire.h"


#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Incoming chairman kinds (bytes 0-3 of the selection record).
enum ChairmanKind : std::int32_t {
    // These are numbers of the protocol and must not be renumbered. There is no entry for 2: such
    // a selection reaches the default branch.
    AudioKind = 0,
    VideoWindowKind = 1,
    DocumentKind = 3,
    ScreenKind = 4,
    ChairmanAnnounced = 5,
    ChairmanAnswered = 6,
};

// Byte 0 of a chunk is the flag for the last one; the picture's own bytes begin here.
constexpr int kPictureDataOffset = 76;
// Counted from the label's size. Since 5 pixels are already off the stored size,
// dealPictureChunk() takes off the remaining 4: a stored width of 804 gives 800.
constexpr int kPictureMargin = 9;
// The limit for close orders only; orders to open a window are checked against
// Wire::kLastVideoWindow.
constexpr int kLastClosableWindow = 24;
} // namespace

// ---------------------------------------------------------------------------
// Chairman's selections (types 29 and 30)

void Zembrica::dealChairmanSelection(const char *payload, int length)
{
    // Each case brings the play lists and display flags in line with the order; the two calls
    // after the switch then refresh the user list and the selection. They run for unknown kinds
    // too. Only an open order for a window that does not exist returns before them.
    const CChairmanSelection selection = Wire::readRecord<CChairmanSelection>(payload, length);
    char name[Wire::kNameSize];
    Wire::copyName(name, selection.userName);
    const bool on = selection.on != 0;
    const bool isOwnName = GbkText::readFieldUnicode(name, Wire::kNameSize) == ownNameUnicode();

    switch (selection.kind) {
    case AudioKind:
        if (on) {
            AddAudioPlay(name);
        } else if (isHasAudioPlay(name)) {
            unSelectPlayer(name, Wire::KindAudio);
            DeleteAudioPlay(name);
        }
        break;
    case VideoWindowKind:
        if (on) {
            if (selection.window > Wire::kLastVideoWindow)
                return; // no such window: the whole message is ignored
            // The order travels with its event: a later one never overwrites it.
            postToMainWindow(ZEvent::ChairmanOpensVideo,
                             ZEvent::WindowOrder{GbkText::readField(name, Wire::kNameSize), selection.window});
        } else {
            // Unlike the other kinds, closing a video does not ask first whether the name is on a
            // play list.
            unSelectPlayer(name, Wire::KindVideo);
        }
        break;
    case DocumentKind:
        if (on) {
            playLists_.add(NameList::Document, GbkText::readField(name, Wire::kNameSize));
            // The own document is listed too, but the display flag and the tab switch are only for
            // somebody else's.
            if (!isOwnName) {
                mediaChannels_.fileLink().showEnabled = 1;
                queueToMainWindow([](SessionWindow *window) { window->SetWPSVisable(0); });
            }
        } else if (isHasFilePlay(name)) {
            unSelectPlayer(name, Wire::KindDocument);
            DeleteFilePlay(name); // also clears the document-share label
            mediaChannels_.fileLink().showEnabled = 0;
        }
        break;
    case ScreenKind:
        if (on) {
            QByteArray previous;
            {
                // One screen is shown at a time, so the first entry is the one a new share
                // replaces. The inner block ends the life of the copied list as soon as its front
                // is taken.
                const std::deque<QByteArray> screens = playLists_.names(NameList::Screen);
                if (!screens.empty())
                    previous = screens.front();
            }
            // When the same person is ordered again there is nothing to replace. If A is listed
            // and B comes, A is deleted and unselected, the chairman's client also sends kind 4
            // with 0 for A, and then B is added.
            if (!previous.isEmpty() && GbkText::toUnicode(previous) != GbkText::readFieldUnicode(name, Wire::kNameSize)) {
                // The calls below take a name field of fixed size, so the stored bytes are written
                // back into one.
                char previousName[Wire::kNameSize];
                GbkText::writeFieldBytes(previousName, Wire::kNameSize, previous);
                DeleteScreenPlay(previousName);
                unSelectPlayer(previousName, Wire::KindScreen);
                if (roomState_.chairman)
                    SendChairmanSelUserData(previousName, 4, 0, Wire::kNoWindow);
            }
            playLists_.add(NameList::Screen, GbkText::readField(name, Wire::kNameSize));
            mediaChannels_.screenLink().showEnabled = 1;
        } else if (isHasScreenPlay(name)) {
            unSelectPlayer(name, Wire::KindScreen);
            DeleteScreenPlay(name); // also clears the screen-share label
            mediaChannels_.screenLink().showEnabled = 0;
        }
        break;
    case ChairmanAnnounced:
        // The announced name is listed whatever the flag says; the flag only decides whether we
        // have to step down.
        AddChairManPlay(name);
        // Kind 6 with 0 is the withdrawal: the ChairmanAnswered case below deletes the name on
        // such a message. An announcement with the flag set leaves our own role alone.
        if (!on && roomState_.chairman) {
            // One chairman per room: the one announced before us stays.
            SendChairmanSelUserData(ownName().data(), 6, 0, Wire::kNoWindow);
            // Cleared before SetUserStatus() is queued, so the window already sees the new role
            // when the call runs.
            roomState_.chairman = 0;
            DeleteChairManPlay(ownName().data());
            queueToMainWindow([](SessionWindow *window) { window->SetUserStatus(); });
            ShowMessage(QStringLiteral("一个会议室只能一个主席，您的权限已经改成观众"));
        }
        break;
    case ChairmanAnswered:
        if (on)
            AddChairManPlay(name);
        else
            DeleteChairManPlay(name);
        break;
    default:
        break;
    }
    postToMainWindow(ZEvent::UserListChanged);
    selectPlayer();
}

// ---------------------------------------------------------------------------
// The chairman closes a video window (type 40)

void Zembrica::dealChairmanCloseWindow(const char *payload, int length)
{
    // The message has the same layout as a selection, but only one form is accepted: a video
    // window, switched off, with an index up to 24. Everything else is ignored without a reply.
    const CChairmanSelection selection = Wire::readRecord<CChairmanSelection>(payload, length);
    if (selection.kind != VideoWindowKind || selection.on != 0 || selection.window > kLastClosableWindow)
        return;
    const std::uint64_t windowId = meeting_.windowIdOf(selection.window);
    if (!windowId)
        return; // no meeting window
    // Frees the window and returns the name of the user it was bound to; an empty name means there
    // was none, and nothing more is to be done.
    const QByteArray name = videoBindings_.unbindWindow(windowId, [this](CFFmpgLink &decoder, const QByteArray &user) {
        if (user.isEmpty())
            return;
        // Drawing is switched off before the no-video picture is shown, or a further frame could
        // paint over it.
        decoder.drawEnabled = false;
        DisplayNoVideo(&decoder);
    });
    if (name.isEmpty())
        return;
    char field[Wire::kNameSize];
    GbkText::writeFieldBytes(field, Wire::kNameSize, name);
    // The window is free either way. The user's video is given up only if the name is not on the
    // video play list; a listed user stays selected.
    if (!isHasVideoPlay(field)) {
        unSelectPlayer(field, Wire::KindVideo);
        postToMainWindow(ZEvent::UserListChanged);
    }
}

// ---------------------------------------------------------------------------
// Answer to the own request to speak (type 45)

void Zembrica::dealSpeakAnswer(const char *payload, int length)
{
    // A refusal only shows a message. A consent announces the own audio and, with a window, the
    // camera, screen and document that were asked for, and then marks the user as speaking.
    const CShortRequest answer = Wire::readRecord<CShortRequest>(payload, length);
    if (!answer.answer) {
        ShowMessage(QStringLiteral("您的发言申请，主席不同意\n"));
        return;
    }
    const bool window = hasMainWindow();
    QString notice;
    // Somebody already speaking is not announced a second time, and notice stays empty, so no
    // message appears at the end. Without a window the block always runs, but only the audio part
    // of it takes effect.
    if (!(window && meeting_.isSpeaking)) {
        // A roomMode of 0 is the free mode, where consent comes automatically.
        notice = roomState_.roomMode ? QStringLiteral("您的发言申请，主席已经同意，您取得发言权")
                          : QStringLiteral("自由模式下，您的发言申请主席自动同意，您取得发言权");
        SendUserListData(ownName().data(), QStringLiteral("audio"), 1);
        // The kinds sent here are numbered differently from the incoming ones above: audio goes
        // out as 1 and the camera as 0, while ChairmanKind has them the other way round. Do not
        // replace these numbers with the enumerators.
        SendChairmanSelUserData(ownName().data(), 1, 1, Wire::kNoWindow);
        if (window && meeting_.askCamera) {
            const int tiles = meeting_.wallTilesShown();
            // Brings the window number into the tiles now shown: number 7 with 4 tiles becomes 3.
            // tiles must be at least 1, since a remainder by 0 is undefined.
            roomState_.ownWindowIndex = roomState_.ownWindowIndex % tiles;
            SendChairmanSelUserData(ownName().data(), 0, 1, roomState_.ownWindowIndex);
            SendUserListData(ownName().data(), QStringLiteral("video"), 1);
        }
        if (window && meeting_.askScreen) {
            SendUserListData(ownName().data(), QStringLiteral("screen"), 1);
            SendChairmanSelUserData(ownName().data(), 4, 1, Wire::kNoWindow);
        }
        if (window && meeting_.askDocument) {
            SendUserListData(ownName().data(), QStringLiteral("file"), 1);
            SendChairmanSelUserData(ownName().data(), 3, 1, Wire::kNoWindow);
        }
        postToMainWindow(ZEvent::UserListChanged);
    }
    // Set only after the block above, which tests it to tell a first consent from a repeated one.
    if (window)
        meeting_.isSpeaking = true;
    queueToMainWindow([](SessionWindow *w) { w->setSpeakButtonText(QStringLiteral("取消发言")); });
    if (!notice.isEmpty())
        ShowMessage(notice);
}

// ---------------------------------------------------------------------------
// Picture chunks (type 31)

void Zembrica::dealPictureChunk(const char *payload, int length)
{
    // An empty message does not count as the last chunk.
    const bool last = length > 0 && payload[0] != 0;
    // With 100 bytes received, 24 are picture data and start at byte 76. With 50 there are none,
    // and the pointer stops at the end of the payload.
    const int dataLength = std::max(0, length - kPictureDataOffset);
    const char *data = payload + std::min(length, kPictureDataOffset);
    if (!last)
        queueToMainWindow([](SessionWindow *window) { window->showShareTab(2); });

    // The last chunk may carry data as well, so it is added before the picture is finished.
    pictureAssembly_.add(data, dataLength);
    if (!last)
        return;

    const std::vector<char> picture = pictureAssembly_.finish();
    QImage image;
    if (!picture.empty())
        image.loadFromData(reinterpret_cast<const uchar *>(picture.data()), static_cast<int>(picture.size()));
    // An empty or unreadable picture ends here without an event, so the window is not told of a
    // page.
    if (image.isNull())
        return;
    // Both images start at full size. Only page.picture is replaced below, and it stays at full
    // size when there is no window or its size is not usable.
    ZEvent::DocumentPage page{image, image};
    if (hasMainWindow()) {
        // documentPicture* is the label less 5 pixels each way.
        const int width = meeting_.documentPictureWidth - (kPictureMargin - 5);
        const int height = meeting_.documentPictureHeight - (kPictureMargin - 5);
        // The proportions are kept: for an area of 800 by 600, a picture of 1600 by 900 becomes
        // 800 by 450.
        if (width > 0 && height > 0)
            page.picture = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    postToMainWindow(ZEvent::DocumentPageAssembled, page);
}

// ---------------------------------------------------------------------------
// File store (types 50, 52, 54) and file notices (69, 71)

void Zembrica::dealFileList(const char *payload, int length)
{
    // A list message shorter than its head says nothing that can be trusted.
    if (length < static_cast<int>(sizeof(CFileShareDataPacketHead)))
        return;
    const CFileShareDataPacketHead head = Wire::readRecord<CFileShareDataPacketHead>(payload, length);
    // The list comes as a series: status 0 empties it, each status 1 adds one file, and status 2
    // ends it. The dialog hears nothing until the end, so it does not get a half-filled list.
    switch (head.status) {
    case 0: {
        // On the one connection this answer follows every data message
        // the server sent before it took the list request.
        fileDownload_.listBegun();
        fileStoreList_.clear();
        break;
    }
    case 1: {
        CFileProperty entry;
        entry.gbkName = GbkText::readField(head.fileName, sizeof(head.fileName));
        entry.fileName = GbkText::toUnicode(entry.gbkName);
        // A KB is 1000 bytes here, shown with six significant digits: 1234567 bytes give
        // "1234.57KB".
        entry.fileSize = QString::number(head.fileSize / 1000.0, 'g', 6) + QStringLiteral("KB");
        entry.text1 = GbkText::readFieldUnicode(head.text1, sizeof(head.text1));
        entry.text2 = GbkText::readFieldUnicode(head.text2, sizeof(head.text2));
        fileStoreList_.add(entry);
        break;
    }
    case 2: {
        // The event carries its own copy, so a new list that begins before the dialog handles it
        // cannot change what it shows.
        ZEvent::FileList list = fileStoreList_.snapshot();
        postToDialog(&DialogReceivers::fileShareDialog, ZEvent::FileListComplete, std::move(list));
        break;
    }
    default:
        break;
    }
}

void Zembrica::dealDownloadData(const char *payload, int length)
{
    const int headSize = static_cast<int>(sizeof(CFileShareDataPacketHead));
    // A download goes on when its dialog closes, as an upload does: it is the
    // session's, and only its progress is the dialog's to show.
    if (!hasMainWindow() || length < headSize)
        return;
    const CFileShareDataPacketHead head = Wire::readRecord<CFileShareDataPacketHead>(payload, length);
    // Only data of the file asked for reach the running download.
    const QByteArray name = GbkText::readField(head.fileName, sizeof(head.fileName));
    // A negative size cannot be completed: a failure too.
    if (head.status != 1 || head.fileSize < 0) {
        // A failed download's partial file is removed.
        if (fileDownload_.fail(name))
            offerWaitingDownload();
        return;
    }
    // append() is given the name as well and reports the outcome in one step: failure, new
    // progress text or the path of the finished file. Failure and completion both end the running
    // download, so each lets a waiting offer have its turn.
    const FileDownload::Step step = fileDownload_.append(name, head.fileSize, payload + headSize, length - headSize);
    if (step.failed)
        offerWaitingDownload();
    if (!step.progressText.isEmpty())
        dialogs_.fileShareDialog.post(ZEvent::DownloadProgress, ZEvent::ProgressText{step.progressText});
    if (!step.completedPath.isEmpty()) {
        ShowMessage(step.completedPath + QStringLiteral(" 已成功下载"));
        offerWaitingDownload();
    }
}

// The next offer is put forward only if abort() reports true; a cancel message that ended nothing
// must not prompt the user.
void Zembrica::dealDownloadAborted()
{
    if (hasMainWindow() && fileDownload_.abort())
        offerWaitingDownload();
}

// One event is posted however many offers wait. It carries no name: the receiver gets the offer
// itself through takeOfferedFile().
void Zembrica::offerWaitingDownload()
{
    // Offers that came while a download ran wait for it: now their turn.
    if (hasOfferedFile())
        postToMainWindow(ZEvent::FileOffered);
}

// Hands over the offer that has waited longest and removes it in the same locked step, so two
// callers cannot get the same one. An empty list gives nullopt, which a caller must expect even
// right after hasOfferedFile() said true.
std::optional<Zembrica::OfferedFile> Zembrica::takeOfferedFile()
{
    std::lock_guard<std::mutex> lock(offeredFilesMutex_);
    if (offeredFiles_.empty())
        return std::nullopt;
    OfferedFile oldest = std::move(offeredFiles_.front());
    offeredFiles_.erase(offeredFiles_.begin());
    return oldest;
}

// The answer holds only while the lock does: another thread may take the last offer directly
// afterwards.
bool Zembrica::hasOfferedFile() const
{
    std::lock_guard<std::mutex> lock(offeredFilesMutex_);
    return !offeredFiles_.empty();
}

// Copies the names, oldest first, and leaves the offers in the list.
std::vector<QString> Zembrica::offeredFileNames() const
{
    std::lock_guard<std::mutex> lock(offeredFilesMutex_);
    std::vector<QString> names;
    for (const OfferedFile &file : offeredFiles_)
        names.push_back(file.name);
    return names;
}

// Stores an offer for the user to decide on later. True means that it was added, and DealTCPData()
// posts its event only then; a message shorter than its head or a full list gives false.
bool Zembrica::dealFileNotice(const char *payload, int length)
{
    if (length < static_cast<int>(sizeof(CFileDataPacketHead)))
        return false;
    const CFileDataPacketHead head = Wire::readRecord<CFileDataPacketHead>(payload, length);
    // The names are converted before the lock is taken, so other threads are not kept waiting for
    // it.
    OfferedFile offered;
    offered.gbkName = GbkText::readField(head.fileName, sizeof(head.fileName));
    offered.name = GbkText::toUnicode(offered.gbkName);
    std::lock_guard<std::mutex> lock(offeredFilesMutex_);
    // Offers are asked about one at a time; a server that sends them
    // without end must not grow the list without end.
    if (offeredFiles_.size() >= kMaxOfferedFiles) {
        std::fprintf(stderr, "offered file dropped: %zu offers wait already\n", offeredFiles_.size());
        return false;
    }
    // There is no check for duplicates: the same file offered twice is asked about twice.
    offeredFiles_.push_back(std::move(offered));
    return true;
}

// ---------------------------------------------------------------------------
// Chairman's video rotation (type 60)

void Zembrica::dealRotation(const char *payload, int length)
{
    const CControlMessage message = Wire::readRecord<CControlMessage>(payload, length);
    char name[Wire::kNameSize];
    Wire::copyName(name, message.firstName);
    // Sound follows the picture: a non-zero byte0 opens the user's video and selects the audio,
    // and zero takes both away again.
    if (message.byte0 != 0) {
        OpenTurnVideoPlayer(name, 0, false);
        selectPlayer(name, Wire::KindAudio);
    } else {
        unSelectPlayer(name, Wire::KindVideo);
        unSelectPlayer(name, Wire::KindAudio);
    }
}

// ---------------------------------------------------------------------------
// XML records

void Zembrica::dealXmlRecords(std::uint8_t type, const char *payload, int length)
{
    // The text is extracted once for all types; each case parses it into a local result and posts
    // that to the dialog concerned.
    const std::string text = XmlDocument::payloadText(payload, length);
    // Each administration list is kept in the records and a copy goes with its event.
    switch (type) {
    case Wire::DepartmentList: {
        ZEvent::Departments list;
        CConferenceMangerMessage().GetDeptInfo(text, list);
        // Must come before the move below, which may leave the list empty. The records are thus
        // also up to date by the time the page handles the event.
        records_.setDepartments(list);
        postToDialog(&DialogReceivers::adminDeptPage, ZEvent::DepartmentList, std::move(list));
        break;
    }
    case Wire::AdminUserList: {
        ZEvent::AdminUsers users;
        CConferenceMangerMessage().GetUserInfo(text, users);
        records_.setAdminUsers(users);
        // One answer serves two receivers, so each event gets a copy and users is not moved.
        postToDialog(&DialogReceivers::fileUserDialog, ZEvent::FileUserList, users);
        postToDialog(&DialogReceivers::adminUserPage, ZEvent::AdminUserList, users);
        break;
    }
    case Wire::AdminRoomList: {
        ZEvent::AdminRooms list;
        CConferenceMangerMessage().GetConfInfo(text, list);
        records_.setAdminRooms(list);
        postToDialog(&DialogReceivers::adminRoomPage, ZEvent::AdminRoomList, std::move(list));
        break;
    }
    case Wire::RoomAccess: {
        ZEvent::RoomAccess list;
        CConferenceMangerMessage().GetUserEnterRoomSetting(text, list);
        records_.setRoomAccess(list);
        postToDialog(&DialogReceivers::adminRoomAccessPage, ZEvent::RoomAccessList, std::move(list));
        break;
    }
    case Wire::ConferenceContent: {
        // Goes to the dialog only; unlike the administration lists, it is not kept in the records.
        // The same holds for the sign, vote and vote result cases.
        ZEvent::ConfContentFields f;
        CConfContent().GetConfContentInfo(text, f.roomName, f.content, f.isPW, f.roomPW, f.type, f.limitVideo,
                                          f.limitFile, f.beginTime, f.endTime, f.attendNum, f.roomDeptID,
                                          f.roomDeptShow);
        postToDialog(&DialogReceivers::confSettingDialog, ZEvent::ConferenceContent, std::move(f));
        break;
    }
    case Wire::SignRecords: {
        ZEvent::SignHistory records;
        CSignDataMessage().GetSignInfo(text, records);
        postToDialog(&DialogReceivers::signHistoryDialog, ZEvent::SignRecords, std::move(records));
        break;
    }
    case Wire::Notes: {
        std::string roomID, name, content;
        CNote().GetNoteInfo(text, roomID, name, content);
        // Without an open note dialog the text is dropped and not kept in the records either. The
        // room id and name are parsed but not used.
        if (!hasMainWindow() || !dialogs_.noteDialog.exists())
            return;
        records_.setNoteText(content);
        dialogs_.noteDialog.post(ZEvent::Notes, ZEvent::NoteText{content});
        break;
    }
    case Wire::VoteList:
    case Wire::VoteInformation: {
        // Both types carry the same vote records and share the parser; the type only decides which
        // dialog and event they go to.
        ZEvent::Votes votes;
        CVoteMessage().GetVoteInfo(text, votes);
        if (type == Wire::VoteList)
            postToDialog(&DialogReceivers::voteListDialog, ZEvent::VoteList, std::move(votes));
        else
            postToDialog(&DialogReceivers::votingDialog, ZEvent::VoteInformation, std::move(votes));
        break;
    }
    case Wire::VoteResult: {
        ZEvent::VoteResults results;
        CVoteMessage().GetVoteInfoResult(text, results);
        postToDialog(&DialogReceivers::voteResultDialog, ZEvent::VoteResult, std::move(results));
        break;
    }
    default:
        break;
    }
}
