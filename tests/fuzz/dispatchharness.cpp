#include "dispatchharness.h"

#include "ffmpeglink.h"
#include "framereader.h"
#include "wire.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QObject>

#include <cstring>
#include <memory>
#include <vector>

namespace dispatchfuzz {
namespace {

class Sink : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Types from 1100 up are swallowed as handled. Lower ones must reach QObject::event(),
        // since Qt delivers a queued call as a MetaCall event, which lies below that range.
        if (event->type() >= 1100)
            return true;
        return QObject::event(event);
    }
};

class FuzzWindow : public Sink, public SessionWindow
{
public:
    void showInformation(const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return true; }
    void setModeActions(bool) override {}
    void SetUserStatus() override {}
    void OnPlaySound() override {}
};

FuzzWindow *window = nullptr;
Sink *dialogs = nullptr;
std::vector<char> *receiveBuffer = nullptr;
QString downloadPath;

void resetSession()
{
    zembrica->playLists().clearAll();
    zembrica->roomUserLists().clearRooms();
    zembrica->roomUserLists().clearUsers();
    zembrica->fileStoreList().clear();
    while (zembrica->takeOfferedFile()) {
    }
    zembrica->pictureAssembly().clear();
    zembrica->roomState().ownWindowIndex = 0;
}

// The stand-in window's native id of video window index.
std::uint64_t windowId(int index)
{
    // Index 3 gives 1003. initialise() adopts the decoders under these ids and runInput() writes
    // the same ids into the session, so both must use this function.
    return 1000 + static_cast<std::uint64_t>(index);
}

} // namespace

void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // One session for the whole fuzzing run; resetSession() empties it
    // after every input.
    new Zembrica;
    zembrica->setFrameSender([](const char *, int size) { return size; });
    zembrica->setOwnName(QStringLiteral("me"));
    zembrica->roomState().roomId = 7;
    zembrica->roomState().ownUserId = 5;

    window = new FuzzWindow;
    dialogs = new Sink;
    DialogReceivers &receivers = zembrica->dialogReceivers();
    for (EventTarget *target :
         {&receivers.passwordDialog, &receivers.confSettingDialog, &receivers.fileShareDialog, &receivers.fileUserDialog,
          &receivers.enterPWDialog, &receivers.adminUserPage, &receivers.adminDeptPage, &receivers.adminRoomPage,
          &receivers.adminRoomAccessPage, &receivers.adminPasswordPage, &receivers.signHistoryDialog,
          &receivers.noteDialog, &receivers.voteListDialog, &receivers.votingDialog, &receivers.voteResultDialog})
        target->set(dialogs);
    zembrica->publishLoginDialog(dialogs);
    // Every video window has its decoder already: binding only rebinds, and
    // no display thread or drawing surface is made.
    for (int index = 0; index < MeetingState::kVideoWindowCount; ++index) {
        const std::uint64_t id = windowId(index);
        auto *decoder = new CFFmpgLink;
        decoder->SetWindowID(id);
        zembrica->videoBindings().adopt(id, decoder);
    }
    zembrica->meeting().curVideoNum = 9;
    zembrica->meeting().documentPictureWidth = 200;
    zembrica->meeting().documentPictureHeight = 100;
    // The process id keeps fuzzing processes that run side by side from writing to the same file.
    downloadPath = QDir::temp().filePath(QStringLiteral("zembrica-fuzz-download-%1.bin")
                                              .arg(QCoreApplication::applicationPid()));
    receiveBuffer = new std::vector<char>(Wire::kMaxFrameSize);
}

void runInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint8_t state = data[0];
    // For example, 0x29 (bits 0, 3 and 5) makes a chairman with a main window and sets askCamera
    // and askDocument, with roomMode and askScreen off.
    zembrica->roomState().chairman = state & 1;
    zembrica->roomState().roomMode = (state >> 1) & 1;
    if (state & 4) {
        zembrica->withdrawMainWindow(window);
    } else {
        zembrica->publishMainWindow(window);
        // Written again for each input, as frames of an earlier one may have changed the ids.
        for (int index = 0; index < MeetingState::kVideoWindowCount; ++index)
            zembrica->meeting().videoWinIds[index] = windowId(index);
    }
    zembrica->meeting().isSpeaking = false;
    zembrica->meeting().askCamera = (state >> 3) & 1;
    zembrica->meeting().askScreen = (state >> 4) & 1;
    zembrica->meeting().askDocument = (state >> 5) & 1;
    zembrica->fileDownload().start(downloadPath, QByteArrayLiteral("f"));

    std::size_t position = 1;
    FrameReader reader(*receiveBuffer, Wire::kMaxFrameSize);
    reader.run(
        [&](char *buffer, int length) {
            // A request for more than is left fails and consumes nothing. The position starts at 1
            // and never passes size, so the subtraction cannot wrap: with size 10, a read of 4
            // leaves 5, and a read of 6 then fails.
            if (length < 0 || static_cast<std::size_t>(length) > size - position)
                return false;
            std::memcpy(buffer, data + position, static_cast<std::size_t>(length));
            position += static_cast<std::size_t>(length);
            return true;
        },
        [](char *payload, int length, std::uint8_t type) {
            // An exact-size copy, so that a read past the payload is caught.
            std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(length) + 1]);
            std::memcpy(copy.get(), payload, static_cast<std::size_t>(length));
            zembrica->DealTCPData(copy.get(), length, static_cast<char>(type));
        },
        [] { return true; });

    // The queued calls and events of this input run now, as the GUI thread would.
    QCoreApplication::sendPostedEvents();
    // Comes after the queued events, because a handler that ran later would act on an emptied
    // session or put data back into it.
    resetSession();
}

} // namespace dispatchfuzz
