#pragma once

// The meeting window's video wall: the video windows and their layouts
// (VideoWindows), what the mouse does on them (the tiles' and the share
// pages' context menus, double clicks, swapping two windows' videos by drag
// and drop, a tile's caption line), the full screen of the video page, of
// one tile and of a movie's picture (one host, FullScreenDlg), the screen
// page without the docks, the video page on a second monitor, the
// chairman's split-screen sync and the share pages' picture in picture.
// Which user a window shows is the session's (VideoBindings); the wall
// binds and unbinds through it and tells the room through VideoWallSession.
//
// Threads: GUI thread only. The meeting window owns it and hands it its
// pages; the window's Parts' commands of the same names call it.

#include "videowindows.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class FullScreenDlg;
struct MeetingState;
class QLabel;
class QMainWindow;
class QMenu;
class QTabWidget;
class VideoBindings;
class VideoWallSession;
class WatchedShare;

class VideoWall : public QObject
{
    Q_OBJECT

public:
    // What the wall asks of the meeting window.
    struct WindowHooks {
        // True: the four docks and the menu bar come back; false: the docks hide.
        std::function<void(bool)> showDocks;
        // A context menu gets the window's look.
        std::function<void(QMenu *)> styleMenu;
        // The user list is rebuilt (after a tile's video was closed).
        std::function<void()> refreshUserList;
        // The screen grabber takes the whole desktop (true) or the video page.
        std::function<void(bool)> grabWholeDesktop;
        // The screen menu's picture mode: 0 quality first, 1 efficiency first.
        std::function<void(int)> chooseScreenPictureMode;
        std::function<void(const QString &)> showInformation;
        std::function<bool(const QString &title, const QString &text)> askYesNo;
    };

    // The tiles go on the video page and into its grid; the page is the
    // tabs' first. The full-screen host is made here, a child of window.
    VideoWall(QMainWindow &window, QTabWidget &tabs, QWidget &videoPage, QGridLayout &grid,
              VideoBindings &bindings, MeetingState &meeting, std::unique_ptr<VideoWallSession> session,
              WindowHooks hooks);
    ~VideoWall() override;

    // ---- windows and layouts ----
    VideoWindows &windows() { return windows_; }
    // A share page: its label gets the picture-in-picture window (27 for
    // the screen, 28 for the document) that shows its sharer's video.
    enum class SharePage { Screen, Document };
    void addSharePage(SharePage page, QLabel &host, WatchedShare &share);
    // A window's painting follows its decoder: off while the decoder draws
    // into it (the drawing stays visible).
    void setVideoWindowUpdates(int window, bool enabled);
    // The no-video picture in the window.
    void showNoVideoPicture(int window);
    // Tells every video window's decoder, and the camera's preview, whether
    // its window can be seen (shown, its window not minimised, not covered
    // by the full-screen host): pictures nobody sees are not drawn. Runs once
    // the event loop is back, after whatever changed has settled.
    void scheduleWindowsSeenUpdate();
    // The own camera's preview: whether it can be seen is followed too.
    void watchLocalPreview(QLabel &preview);
    // Places the layout of that many tiles and names it on the tab.
    void placeTiles(int count);
    // The user's layout command: full screen and pictures in pictures
    // closed, docks back, the tiles placed, the video page shown, the
    // layout told to the room.
    void openLayout(int count);

    // ---- tiles ----
    // Whether the widget is one of the 29 video windows.
    bool isIncludeWidget(const QWidget *widget) const;
    // Swaps the videos of two video windows.
    void ChangeVideoHWnd(QWidget *source, QWidget *target);
    // A left press on a video window began a drag; its release over target ends it.
    void endDrag(QWidget *target);
    // The window's video stops showing its user (picture untouched).
    void close_video(int window);
    // The tile menu's commands act on this tile (native id).
    void selectTile(std::uint64_t windowId) { selVideoWinId_ = windowId; }
    // The selected tile's video closes (the menu's "关闭视频").
    void close_video();
    void OpenUserVideo(const QString &name);
    // The caption line of the selected tile.
    bool ReturnSelTextLine() const;
    void SetTextLine();
    void SendTextLine();
    void sel_textline();

    // ---- full screen ----
    FullScreenDlg *fullScreenDlg() const { return fullScreenDlg_; }
    void EnterOneVideoMax(QWidget *widget);
    void fullScreen_video();
    void FP_FullScreen();
    void FullScreen_Screen();
    void OpenFullScreen_Screen();
    void ReturnToNoMax();
    void EnterkeyEscape();
    // The movie windows' full screen. It shares the page's full-screen flag,
    // so Escape and the page's command bring their picture back too.
    void toggleMovieFullScreen(QWidget *picture);
    bool isMovieFullScreen() const;
    bool isOneTileMaximized() const { return isOneVideoMax_; }
    bool areDocksHidden() const { return isHideDock_; }
    // Whatever the host holds goes back (the window is closing).
    void giveBackAll();

    // ---- two monitors ----
    void OpenTwoMonitorShow();
    bool isOnTwoMonitors() const { return isTwoMonitor_; }
    // Marks the wall as split without a second screen (tests of what the
    // split screen refuses).
    void markOnTwoMonitors(bool on) { isTwoMonitor_ = on; }

    // ---- split-screen sync ----
    void OpenFPScreen();
    void AutoOpenFPScreen();

    // ---- picture in picture ----
    // Shows or hides the sharer's video in the share page's corner.
    void togglePictureInPicture(SharePage page);
    // The page's picture in picture closes its video and hides.
    void closePictureInPicture(SharePage page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ShareHost {
        QLabel *label = nullptr;
        WatchedShare *share = nullptr;
    };
    ShareHost &shareHost(SharePage page) { return page == SharePage::Screen ? screenHost_ : documentHost_; }

    void onDoubleClick(QWidget *widget);
    void EnterVideoMenu(QLabel *tile);
    void EnterScreenMenu();
    void EnterFileMenu();
    QMenu *preparedMenu(QMenu *&menu);
    void showMenu(QMenu *menu);
    void updateWindowsSeen();
    // Removes the window's binding; the user it showed (GBK), empty for none.
    QByteArray unbindWindow(int window);
    // The selected tile when it is a video window (0 when not).
    std::uint64_t selectedVideoWindow() const;
    void leaveTwoMonitors();
    void onHostEscape();
    // The whole page or one tile (or a movie's picture) back from full screen.
    void leaveFullScreen();
    void switchSplitScreenOn(bool storeSetting);
    void switchSplitScreenOff();

    QMainWindow &window_;
    QTabWidget &tabs_;
    QWidget &videoPage_;
    VideoBindings &bindings_;
    MeetingState &meeting_;
    const std::unique_ptr<VideoWallSession> session_;
    const WindowHooks hooks_;
    VideoWindows windows_;
    FullScreenDlg *fullScreenDlg_ = nullptr;
    ShareHost screenHost_;
    ShareHost documentHost_;
    QLabel *localPreview_ = nullptr;

    std::uint64_t selVideoWinId_ = 0;
    bool isOneVideoMax_ = false;
    bool isHideDock_ = false;
    bool isTwoMonitor_ = false;
    bool windowsSeenUpdateQueued_ = false;
    QPointer<QWidget> dragSource_;
    QMenu *tileMenu_ = nullptr;
    QMenu *screenMenu_ = nullptr;
    QMenu *fileMenu_ = nullptr;
};
