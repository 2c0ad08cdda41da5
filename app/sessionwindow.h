#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>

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

    // The QObject that receives the window's custom events and queued calls.
    virtual QObject *windowObject() = 0;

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

    // GBK names of the users whose screen / document area is being watched,
    // written by the session before it posts 1115 / 1118.
    char screenUserGBK[30] = {};
    char fileUserGBK[30] = {};

    // The main window has a movie player (movie stream requests need one).
    std::atomic<bool> hasMoviePlayer{false};

    // Transfer byte counters, taken and zeroed once a second by the status bar.
    std::atomic<std::int64_t> videoSendBytes{0};
    std::atomic<std::int64_t> videoReceiveBytes{0};
    std::atomic<std::int64_t> audioSendBytes{0};
    std::atomic<std::int64_t> audioReceiveBytes{0};
    std::atomic<std::int64_t> screenSendBytes{0};
    std::atomic<std::int64_t> screenReceiveBytes{0};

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
    // A decoded screen picture for the screen-share label (requestSetPixmap).
    virtual void handleSetPixmap(const QImage &picture) {}

    // What the screen and document grabbers take (GUI thread): the video
    // page's native window and size, and the screen page's native window.
    virtual std::uint64_t videoPageWindowId() { return 0; }
    virtual QSize videoPageSize() { return QSize(); }
    virtual std::uint64_t screenPageWindowId() { return 0; }
    // ---- end of video ----
};
