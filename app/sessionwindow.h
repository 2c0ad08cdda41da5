#pragma once

#ifdef ZEMBRICA_MEDIA_LIBRARY
#error "the media library reaches the session only through its MediaSink (mediasink.h)"
#endif

#include "eventtarget.h"
#include "sign.h"
#include "voteInfo.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QObject;

// The meeting window as the session core sees it. The core links no widget
// code, so the main window implements this interface: the fields below are
// written by the window on the GUI thread and read by the receive, encoder
// and capture threads; the hooks change widgets and are only ever called on
// the GUI thread (the session queues them there).
class SessionWindow
{
public:
    virtual ~SessionWindow() = default;

    // Widget changes the session asks for (GUI thread only).
    virtual void showInformation(const QString &text) = 0;
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
    virtual void setModeActions(bool chairmanControl) = 0;
    virtual void setRoomModeLabel(const QString &text) = 0;
    virtual void SetUserStatus() = 0;
    virtual void OnPlaySound() = 0;

    // ---- main window ----
    static constexpr int kWallTileCount = 25;
    static constexpr int kScreenPipWindow = 27;
    static constexpr int kDocumentPipWindow = 28;

    // The number of wall tiles the current layout shows, safe to index with:
    // curVideoNum holds 100 while the chairman's split-screen state applies,
    // which is not a tile count.
    int wallTilesShown() const { return std::clamp(curVideoNum.load(), 1, kWallTileCount); }
    // ---- end of main window ----

    // Video wall state.
    std::atomic<int> curVideoNum{9};
    std::atomic<bool> isFullVideo{false};
    std::atomic<bool> isFPScreen{false};
    std::atomic<int> currentTabIndex{0};

    // Own streams.
    std::atomic<bool> isVideoOpen{false};
    std::atomic<bool> isAudioOpen{false};
    // Stop-sending flags: 0 allowed, 1 forbidden.
    std::atomic<int> stopSendingMicrophone{0};
    std::atomic<int> stopSendingCamera{0};
    std::atomic<int> stopSendingScreen{0};
    std::atomic<int> stopSendingDocument{0};

    // The main window has a movie player (movie stream requests need one).
    std::atomic<bool> hasMoviePlayer{false};

    // ---- video ----
    // Native window ids of the video windows 0-28 (0 while a window has none),
    // written by the window on the GUI thread, read by the binding code.
    static constexpr int kVideoWindowCount = 29;
    std::atomic<std::uint64_t> videoWinIds[kVideoWindowCount]{};
    // Sizes the shared screen and document pictures are scaled to (their
    // labels less 5 pixels each way); 0 leaves the picture at its size.
    std::atomic<int> screenPictureWidth{0};
    std::atomic<int> screenPictureHeight{0};
    std::atomic<int> documentPictureWidth{0};
    std::atomic<int> documentPictureHeight{0};

    // Widget changes of the video channel (GUI thread only; the session
    // queues them there).
    // Painting of a video window off while SDL draws into it, on again after.
    virtual void setVideoWindowUpdates(int window, bool enabled) {}
    // Painting on again and the no-video picture (":/bg.bmp") in a video window.
    virtual void showNoVideoPicture(int window) {}
    // Shows the screen (1) or document (2) tab when a shared picture starts.
    virtual void showShareTab(int tabIndex) {}
    // A decoded screen picture for the screen-share label.
    virtual void handleSetPixmap(const QImage &picture) {}

    // What the screen and document grabbers take (GUI thread): the video
    // page's native window and size, and the screen page's native window.
    virtual std::uint64_t videoPageWindowId() { return 0; }
    virtual QSize videoPageSize() { return QSize(); }
    virtual std::uint64_t screenPageWindowId() { return 0; }
    // ---- end of video ----

    // ---- dialog receivers ----
    // The dialogs the dispatcher posts events to. A dialog registers itself
    // in its constructor (`set(this)`) and clears itself in its destructor
    // (`clear(this)`); while none is registered an event for it is dropped,
    // so a deleted dialog never receives one. Safe from any thread.
    EventTarget passwordDialog;      // own login password: 1125 changed, 1126 refused
    EventTarget confSettingDialog;   // 1127
    EventTarget fileShareDialog;     // file store: 1123 list complete, 1124 progress
    EventTarget fileUserDialog;      // file recipients: 1136
    EventTarget enterPWDialog;       // management password: 1142 refused, 1143 accepted
    EventTarget adminUserPage;       // 1139
    EventTarget adminDeptPage;       // 1138
    EventTarget adminRoomPage;       // 1140
    EventTarget adminRoomAccessPage; // 1141
    EventTarget adminPasswordPage;   // super-manager password: 1125, 1126
    EventTarget signHistoryDialog;   // 1137
    EventTarget noteDialog;          // 1145
    EventTarget voteListDialog;      // 1146
    EventTarget votingDialog;        // 1147 to 1150
    EventTarget voteResultDialog;    // 1151
    // ---- end of dialog receivers ----

    // ---- file store download ----
    // The running download of the file store dialog. The window sets it up
    // with startDownload; the dispatcher appends what the server sends.
    // Under recordsMutex.
    struct FileStoreState {
        bool downloading = false;
        QString localPath;
        QString progressText; // "12.34%"
    };
    mutable std::mutex recordsMutex;
    FileStoreState fileStore;

    // Starts a download into path: the file is emptied first, since the
    // data of the download are appended to it. False when it cannot be
    // written; nothing is downloading then.
    bool startDownload(const QString &path);
    // ---- end of file store download ----

    // ---- speaking and shares (dispatcher) ----
    // Set while the local user holds the floor.
    std::atomic<bool> isSpeaking{false};
    // What the own request to speak asked for (set by the speak-request dialog).
    std::atomic<bool> askCamera{false};
    std::atomic<bool> askScreen{false};
    std::atomic<bool> askDocument{false};
    // Widget changes the dispatcher asks for (GUI thread only).
    // Document page: embedded office panel (1) or the remote document label (0).
    virtual void SetWPSVisable(int visible) {}
    // Empties the picture of the screen-share (1) or document-share (2) label.
    virtual void clearSharePicture(int tabIndex) {}
    // The caption of the "申请发言" button.
    virtual void setSpeakButtonText(const QString &text) {}
    // Answers a movie stream acceptance of that participant (30-byte GBK name).
    virtual void SendReturnMovieSetting(const char *gbkName) {}
    // ---- end of speaking and shares ----

    // ---- sign-in ----
    // The running sign-in (attendance check). The window starts and ends it
    // on the GUI thread; the receive thread adds whoever logs in while it
    // runs. The record takes its own lock.
    SessionWindow() { signRecord_.setRefreshFlag(&signChanged); }
    // -1 no sign-in running, 1 running.
    std::atomic<int> signState{-1};
    // Raised by the record when it changes, cleared by the record view.
    std::atomic<int> signChanged{0};
    CSignData &signRecord() { return signRecord_; }
    bool isSignRunning() const { return signState.load() == 1; }

private:
    CSignData signRecord_;

public:
    // ---- end of sign-in ----
};
