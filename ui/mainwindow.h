#pragma once

// The meeting window: the video wall, the screen and document tabs, the four
// docks, menus, tool bars, status bar, splash and the periodic timers. Parts
// with state of their own are controllers it owns, one header each, given
// the session's parts they use:
// - VideoWall (videowall.h): the video windows, layouts, tile menus, full
//   screen, two monitors, split-screen sync and picture in picture;
// - ShareTabs (sharetabs.h): the screen and document tabs' labels, names
//   and pictures; WatchedShare (watchedshare.h): a share's sharer and its
//   picture in picture;
// - UserListDock (userlistdock.h): the participants' rows and stream icons;
// - UserControlDock (usercontroldock.h): the command buttons, microphone
//   and playback;
// - ChatPanel (chatpanel.h): the notices and sending chat;
// - ReconnectionController (reconnectioncontroller.h): a lost connection;
// - MeetingStatusBar (meetingstatusbar.h): the status bar's named labels and
//   how each gives way on a narrow bar;
// - LocalRecording (localrecording.h) and LiveCaptions (livecaptions.h);
// - ScreenShareBar (screensharebar.h): the bar while the own screen is shared;
// - SignInChoices (signhost.h): the sign-in's choices and count.
// The window's Parts' functions delegate to them; what a controller asks of
// the session the window hands it. Other windows reach the window's state
// only through functions, the controllers' among them.
//
// Threads: the window lives on the GUI thread. Worker threads reach it only
// through the session's road to it (EventTarget): custom events carrying
// their data, handled in event(), and widget changes queued to this thread.
// The window owns two threads of its own, the start-up poller and the
// optional test-video sender; both stop in the shutdown sequence's capture
// step, before the connection closes.

#include "chatpanel.h"
#include "dialogopeners.h"
#include "reconnectioncontroller.h"
#include "sessionwindow.h"
#include "livecaptions.h"
#include "localrecording.h"
#include "meetingstatusbar.h"
#include "screensharebar.h"
#include "sharetabs.h"
#include "signhost.h"
#include "usercontroldock.h"
#include "userlistdock.h"
#include "watchedshare.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <atomic>
#include <string>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CFFmpgLink;
struct CInterfaceState;
namespace ZEvent {
struct DocumentPage;
struct WindowOrder;
} // namespace ZEvent
class FullScreenDlg;
class MessageSound;
class MoreMsgDialog;
class QAction;
class ToolbarWnd;
class fileCap;
class screenCap;
class QDialog;
class QDockWidget;
class QGridLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplashScreen;
class QTabWidget;
class QTimer;
class QToolBar;
class MovieDialog;
class WPSControl;
class VideoWall;
class Zembrica;
struct OwnStreamControls;
class CPlayMovieDialog;
struct WindowShutdown;

class MainWindow : public QMainWindow, public SessionWindow
{
    Q_OBJECT

    // The session this window shows; it outlives the window. Declared first:
    // the members below may be made with it.
    Zembrica &session_;

public:
    // Built without parent by the login dialog or the room choice, which
    // publish it to the session once this constructor has returned. The
    // session outlives the window.
    explicit MainWindow(Zembrica &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    // ---- SessionWindow ----
    void showInformation(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    void setModeActions(bool chairmanControl) override;
    void SetUserStatus() override;
    void OnPlaySound() override;
    void setVideoWindowUpdates(int window, bool enabled) override;
    void showNoVideoPicture(int window) override;
    void showShareTab(int tabIndex) override;
    void SetWPSVisable(int visible) override;
    void clearSharePicture(int tabIndex) override;

    // What the screen and document grabbers take: the video page's native
    // window and size, and the current page's native window.
    std::uint64_t videoPageWindowId();
    QSize videoPageSize();
    std::uint64_t screenPageWindowId();

    // The window's part in each step of the program's shutdown sequence
    // (Zembrica::addShutdownSteps).
    WindowShutdown shutdownHooks();
    // Runs the shutdown sequence's steps with this window's part (the
    // window itself stays until its owner frees it). Safe to call more
    // than once.
    void shutdown();

    // The keep-alive goes through this sender (the session's by default);
    // tests count the calls.
    void setKeepAliveSender(std::function<void()> sender) { keepAliveSender_ = std::move(sender); }
    // The shutdown sequence closes the connection through this (the
    // session's CloseSocket when none is set); tests look at the window at
    // that moment.
    void setSocketCloser(std::function<void()> closer) { socketCloser_ = std::move(closer); }
    // Whether the start-up or test-video thread still runs.
    // Whether a thread of the window still runs: the start-up poller, the
    // test-video sender or a screen or document capture thread.
    bool hasRunningThreads() const;

    // Interval of the screen capture timer for a configured frame rate; a
    // rate below 1 takes the default of 5 frames a second.
    static int screenCaptureIntervalMs(int framesPerSecond);

    // Widgets and state the tests and the neighbouring windows reach.
    QTabWidget *tabWidget() const { return tabWidget_; }
    QLabel *videoWindow(int number) const;
    QLabel *screenShareLabel() const { return shares_ ? shares_->screenLabel() : nullptr; }
    QLabel *documentShareLabel() const { return shares_ ? shares_->documentLabel() : nullptr; }
    QLabel *localVideoLabel() const { return localVideoLabel_; }
    // The screen and document tabs' labels, fields and pictures.
    ShareTabs &shares() { return *shares_; }
    // The status bar's named labels.
    MeetingStatusBar &meetingStatus() const { return *statusBar_; }
    QAction *freeModeAction() const { return freeModeAction_; }
    QAction *chairmanModeAction() const { return chairmanModeAction_; }
    bool isSplashFinished() const { return splashFinished_; }

    // The sign-in the chairman runs: its choices and its count. The running
    // flag and the record are the session's records (records().sign()).
    SignInChoices &signInChoices() { return signIn_; }
    // Whose screen and whose document are watched, and whether their video
    // is shown in the page's corner.
    WatchedShare &watchedScreen() { return screenShare_; }
    WatchedShare &watchedDocument() { return documentShare_; }

public slots:
    void OpenOneVideo();
    void OpenTwoVideo();
    void OpenFourVideo();
    void OpenSixVideo();
    void OpenEightVideo();
    void OpenNineVideo();
    void OpenTwelveVideo();
    void OpenSixteenVideo();
    void OpenTwentyFiveVideo();

    // A decoded screen picture (GUI thread; the screen decoder queues it here).
    void handleSetPixmap(const QImage &picture) override;
    void SetScreenRGB();
    void SetScreenYUV();
    void OpenScreenRGBYUV(int mode);
    void SetScreenVideo();
    void SetFileVideo();

    void OpenModelSetting();
    void OpenInputModelSetting();

    void SetTableData();

    void Fbs();
    void RealLost();
    void FinishSplash();
    void FinishMainWindows();
    void OnLinePing();
    void onTabCurrentChanged(int index);
    void OnSoundValue();

    void StartSign();
    void OnTimeSetValue();
    void OnTimeValue();
    void CloseSignTimer();
    void UpdateSignData();

    // ---- tiles, full screen and split-screen sync ----
    // The video wall (videowall.h) holds them; the Parts' commands below
    // call it (mainwindow_wall.cpp).
public:
    VideoWall &videoWall() { return *wall_; }
    // The one host that shows a widget full screen or on the second monitor.
    FullScreenDlg *fullScreenDlg() const;
    QWidget *videoPage() const { return videoPage_; }
    // Whether the label is one of the 29 video windows.
    bool isIncludeWidget(const QWidget *label, bool unused = false) const;
    // Swaps the videos of two video windows (drag and drop).
    void ChangeVideoHWnd(QWidget *source, QWidget *target);
    // The window's video stops showing its user (picture untouched).
    void close_video(int window);
    void EnterOneVideoMax(QWidget *widget);
    void EnterkeyEscape();
    // The caption line of the video wall's selected tile.
    bool ReturnSelTextLine();
    void SetTextLine();
    void SendTextLine();

public slots:
    // Tile menu: closes the video of the selected tile.
    void close_video();
    void sel_textline();
    void fullScreen_video();
    void FP_FullScreen();
    void FullScreen_Screen();
    void OpenFullScreen_Screen();
    void ReturnToNoMax();
    void OpenTwoMonitorShow();
    void OpenFPScreen();
    void AutoOpenFPScreen();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What the video wall asks of this window.
    void makeVideoWall();
    void rescaleDocumentPage();
    // The movie windows' way to the host (mainwindow_movie.cpp).
    std::function<void(QWidget *)> movieFullScreenToggle();
    std::function<bool()> movieFullScreenShown();

    QTimer *splitScreenTimer_ = nullptr;
    // The document page as it arrived, scaled anew to the label's size.
    QImage documentPageSource_;
    // ---- end of tiles, full screen and split-screen sync ----

    // ---- user list, control dock, chat, microphone and sound ----
    // (UserListDock, UserControlDock, ChatPanel; the window's side in
    // mainwindow_userlist.cpp, mainwindow_chat.cpp, mainwindow_sound.cpp)
public:
    QDockWidget *userListDock() const { return userListDock_; }
    // The participants' list in that dock.
    UserListDock &participants() { return *participants_; }
    // The user control dock's buttons, microphone and playback.
    UserControlDock &controls() { return *controls_; }
    MessageSound *messageSound() const { return messageSound_; }
    // The last history dialog opened.
    MoreMsgDialog *moreMsgDialog() const;
    // A line to everybody from the vote manager.
    void SendAllUserMSG(const QString &text);
    // The chat and notices of the text dock.
    ChatPanel &chat() { return *chat_; }

public slots:
    void onClickSend();
    void OpenCloseMIC();
    void OpenCloseVol();
    // The user list's context menu at a point of its viewport.
    void onListMenuRequested(const QPoint &point);

private:
    // The dock's command buttons do what the menu entry of the same command does.
    void connectControlButtons();
    UserListDock::Hooks userListHooks();
    void toggleVideo(const char *name, bool watched);
    void toggleShare(const QString &kind, const char *name, bool watched);
    ChatPanel::Session chatSession();

    MessageSound *messageSound_ = nullptr;
    std::unique_ptr<ChatPanel> chat_;
    std::unique_ptr<UserListDock> participants_;
    std::unique_ptr<UserControlDock> controls_;
    // ---- end of user list, control dock, chat, microphone and sound ----


    // ---- Dialog openers: one slot per dialog, by the rules of DialogOpeners ----
public:
    // Where the dialogs that exist are provided (one line each) and the
    // openers' entries are enabled.
    DialogOpeners &dialogOpeners() { return *openers_; }
    // Whether an opener's dialog exists (its dock buttons follow this);
    // openerEntry makes an action of another part follow it too.
    bool canOpen(Opener opener) const;
    void openerEntry(QAction *action, Opener opener);
    // Set with the file store dialog: shows the offered file's name in it.
    void setDownloadNameShower(std::function<void(QDialog &, const QString &offeredName)> shower)
    {
        showDownloadName_ = std::move(shower);
    }
    // How the offered file's target is chosen: gets the proposed base name,
    // returns the path (empty: cancelled). A save dialog unless a test sets one.
    void setDownloadFileChooser(std::function<QString(const QString &)> chooser);

public slots:
    void OpenVideoSetting();
    void OpenAudioSetting();
    void OpenTurnVideoSetting();
    void OpenSelTurnVideoSetting();
    void OpenSystemSetting();
    void OpenRoomSetting();
    void OpenFileShare();
    void OpenAlterPassWord();
    void OpenConferenceManager();
    void OpenConfSetting();
    void OpenP2PConnect();
    void OnLostPacket();
    void OpenNoteDialog();
    void OpenVoteManager();
    void OpenVoting();
    void OpenAbout();
    void OpenOnvifSetting();
    void OpenBannerSetting();
    void OpenScreenSettting();
    void OpenMoreMsg();
    void OpenSign();
    // The vendor's web site (Config "webUrl", an http or https address).
    void OpenWeb();
    // The question about the first file offered to this participant, then
    // its download into the file store dialog.
    void BeginDownloadFile();

private:
    void registerDialogs();
    QAction *addOpenerAction(QMenu *menu, const QString &text, Opener opener, void (MainWindow::*slot)());
    QDialog *openDialog(Opener opener);

    std::unique_ptr<DialogOpeners> openers_;
    // Set by the full-screen code: takes the wall out of the full-screen
    // view (the rotation dialog is set up on the normal wall).
    std::function<void()> leaveWallFullScreen_;
    std::function<void(QDialog &, const QString &offeredName)> showDownloadName_;
    std::function<QString(const QString &)> downloadFileChooser_;
    bool askingAboutDownload_ = false;
    // ---- end of dialog openers ----

    // ---- Connection and closing: reconnection, the close order, the tray icon ----
public:
    // Ends the meeting as "确定" on the close question does (the bars and
    // the tray icon gone, every other parentless window closed, then
    // meetingEnded) without asking: for a signal that ends the program.
    // The program's shutdown sequence does the rest (the sign-in upload,
    // the cameras, the connection).
    void closeWithoutQuestion();
    // What the window needs of the cameras: whether the network camera is
    // open, and how it and the V4L2 camera are closed. The camera code sets
    // them; tests put stand-ins.
    struct CameraHooks {
        std::function<bool()> isNetworkCameraOpen;
        std::function<void()> closeNetworkCamera;
        std::function<void()> closeCamera;
    };
    void setCameraHooks(CameraHooks hooks) { cameras_ = std::move(hooks); }
    QSystemTrayIcon *trayIcon() const { return trayIcon_; }
    ReconnectSchedule::State reconnectState() const { return reconnection_->state(); }
    // The wait before the next login (tests look at it and end it early).
    QTimer *reconnectTimer() const { return reconnection_->loginTimer(); }

signals:
    // The user ended the meeting (the close question answered "确定", the
    // tray's "退出") or a signal did: the program's event loop ends and its
    // shutdown sequence runs.
    void meetingEnded();

public slots:
    void ReConnectServer();
    void ReStartConnectServer();
    void ReStartSetting();
    void OpenMainWindows();
    void CloseMainWindows();
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    void SetTray();
    bool askToClose();
    void endMeeting();
    void closeCameras();
    void closeBars();
    void closeOtherWindows();
    // The parentless windows and the caption client, when the window goes.
    void releaseFloatingWindows();
    // What the reconnection asks of the session.
    ReconnectionController::Session reconnectionSession();

    // The lost connection's notice, waits, login and restored streams.
    ReconnectionController *reconnection_ = nullptr;
    QSystemTrayIcon *trayIcon_ = nullptr;
    CameraHooks cameras_;
    // ---- end of connection and closing ----

    // ---- Recording and captions (LocalRecording, LiveCaptions; mainwindow_record.cpp) ----
public:
    LocalRecording &recording() { return *recording_; }
    LiveCaptions &captions() { return *captions_; }
    bool checkASRModelFile();

public slots:
    void OpenRecordScreen();
    void OpenRecordVideo();
    void OpenRecordBar();
    void OpenASR();
    void onRecognitionResult(const QString &text);

private:
    LocalRecording::Hooks recordingHooks();
    LiveCaptions::Hooks captionHooks();

    std::unique_ptr<LocalRecording> recording_;
    std::unique_ptr<LiveCaptions> captions_;
    // ---- end of recording and captions ----

    // ---- Screen-sharing bar (ScreenShareBar; mainwindow_bars.cpp) ----
public:
    AutoHideWidget *screenShareBar() const;
    // "关闭共享" on the bar: the own screen leaves the play list, the room
    // is told, the grabber stops.
    void stopOwnScreenShare();

private:
    AutoHideWidget::Commands screenShareBarCommands();

    std::unique_ptr<ScreenShareBar> screenBar_;
    // ---- end of screen-sharing bar ----

    // ---- cameras (mainwindow_camera.cpp) ----
private:
    // Construction: the local camera (or the test-video sender) starts,
    // drawing into the local video label.
    void startCamera();
    // Event 1114: the network camera replaces the local camera.
    void onNetworkCameraOpened();
    // Event 1113: the network camera's reader ended.
    void onNetworkCameraEnded();
    // The late start-up: the network camera opens when "onvifRun" is set.
    void startNetworkCameraFromSettings();
    // Shutdown: the network camera, then the local camera (not in
    // test-video mode); nothing draws into the label afterwards.
    void stopCameras();
    // The opener's maker of the video settings dialog; nullptr when the
    // camera permission is closed (the dialog told the user so).
    QDialog *makeVideoSettingDialog(QWidget *parent);
    // The camera switch turned back on: the local camera opens again with
    // the given settings. True while the room gets this user's video (the
    // test video, or the network camera standing in for the camera).
    bool reopenLocalCamera(int index, int width, int height, int fps, int quality);
    // ---- end of cameras ----

    // ---- sign-in and vote dialogs (mainwindow_signvote.cpp) ----
public:
    // What the sign-in pages read, write and call of this window.
    SignHost signHost();

private:
    void registerSignVoteDialogs();
    // ---- end of sign-in and vote dialogs ----

    // ---- in-room dialogs (mainwindow_inroom.cpp) ----
private:
    // Room parameters, own stream switches, notes, conference content.
    void registerInRoomDialogs();
    // What the stream switches do to this window's microphone and camera.
    OwnStreamControls ownStreamControls();
    // ---- end of in-room dialogs ----

    // ---- movie and speak-request commands (mainwindow_movie.cpp) ----
public slots:
    // "流媒体播放" -> "协同播放流媒体（主席）": the chairman's movie player.
    void OpenMovie();
    // "流媒体播放" -> "远程连接流媒体": the received movie again.
    void ReOpenMovie();
    // Asks the movie question again (event 1129).
    void ASKMovie();
    // "用户控制" -> "申请发言": ask for the floor, or give it back.
    void OpenAskTalk();

public:
    // Message 64 (only yes is ever sent) to the chairman who offers a movie.
    void SendReturnAskMovie(bool answer, const QByteArray &gbkName);
    // Message 68: the received movie is closed.
    void SendCloseMovie(const QByteArray &gbkName);
    void SendReturnMovieSetting(const char *gbkName) override;
    void setSpeakButtonText(const QString &text) override;
    // The user control dock's "申请发言" button, once the dock has one.
    void setSpeakButton(QPushButton *button);
    MovieDialog *movieDialog() const;
    CPlayMovieDialog *playMovieDialog() const;

private:
    MovieDialog *makeMovieDialog(QWidget *parent);
    void askMovieConsent(const QByteArray &gbkRequester);
    void showReceivedMovie();
    void createPlayMovieDialog();
    void closeMovieWindows();

    QPointer<MovieDialog> movieDialog_;
    QPointer<CPlayMovieDialog> playMovieDialog_;
    QPointer<QPushButton> speakButton_;
    // ---- end of movie and speak-request commands ----

    // ---- office documents (mainwindow_office.cpp) ----
public:
    // The office document panel, made by the first open command.
    WPSControl *documentPanel() const;

public slots:
    // The document tool bar's "打开Word", "打开PPT" and "打开Excel".
    void OpenWordFile();
    void OpenPPTFile();
    void OpenExcelFile();

private:
    void addOfficeButtons(const QFont &font);
    WPSControl *makeDocumentPanel();
    void showDocumentPanel(bool visible);
    // A window of its own with no parent (it holds no widget of the page):
    // the program's last step may free it before the meeting window, so the
    // window deletes it only while it is alive.
    QPointer<WPSControl> wpsControl;
    // ---- end of office documents ----

    // ---- file store (mainwindow_filestore.cpp) ----
private:
    // Provides the file store dialog to its openers and the offer's download.
    void registerFileStore();
    // ---- end of file store ----

    // ---- administration (mainwindow_admin.cpp) ----
public:
    // The administration window: made on the first accepted super
    // administrator's login (event 1144), shown again on every later one.
    QDialog *administrationWindow() const { return administration_.data(); }

private:
    void registerAdministration();
    void openAdministration();

    // Parentless, like the panel above: deleted by the window only while
    // alive.
    QPointer<QDialog> administration_;
    // ---- end of administration ----

    // ---- screen annotation (mainwindow_annotation.cpp) ----
public:
    // The annotation tool bar while the annotation runs, else nullptr.
    ToolbarWnd *annotationToolBar() const;
    // Ends the annotation (the screen-sharing bar closing).
    void releaseAnnotation();

public slots:
    // "屏幕画笔": opens the annotation tool bar at the right edge.
    void OpenDrawScreen();

private:
    QPointer<ToolbarWnd> toolbarWnd_;
    // ---- end of screen annotation ----

    // ---- media dialogs (mainwindow_mediadialogs.cpp) ----
private:
    // Provides the audio, local screen, rotation, peer-to-peer and loss
    // statistics dialogs to the openers.
    void registerMediaDialogs();
    // The rotation dialogs' layout of that many windows (1, 2, 4, 8, 9, 12, 16).
    void openRotationLayout(int windows);
    // ---- end of media dialogs ----

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Construction steps.
    void readTitle();
    void buildTabs();
    void buildDocks();
    void InitVideoToolBar();
    void InitScreenToolBar();
    void InitFileToolBar();
    void InitVideoLay();
    void InitScreenLay();
    void InitFileLay();
    void SetOneScreen();
    void SetOneFile();
    void readMediaSettings();
    void CreateStatusBar();
    void CreateMenu();
    // The layouts, sixteen tiles first, and the whole page full screen.
    void addLayoutEntries(QMenu *menu);
    void SetMenuQSS(QMenu *menu, int style);
    void IncomingSplash();
    void StartCapScreen();
    void StartCapFile();
    void startFinishPlayerThread();
    void startTestVideoThread();
    void readBannerSettings();
    void stopCapture();
    void showAudioErrors();

    // Layouts.
    // The wall's layout of that many tiles, its name on the tab.
    void placeTiles(int count);
    void SetOneVideo();
    void SetTwoVideo();
    void SetFourVideo();
    void SetSixVideo();
    void SetEightVideo();
    void SetNineVideo();
    void SetTwelveVideo();
    void SetSixteenVideo();
    void SetTwentyFiveVideo();

    // Event handlers.
    void applyInterfaceState(const CInterfaceState &state);
    void endWatchedStream(WatchedShare &share);
    void showDocumentPage(const ZEvent::DocumentPage &page);
    void showImportantNotice(const QString &text);

    void answerSpeakRequest(const QByteArray &gbkRequester);
    void SendReturnAskTalk(bool granted, const QByteArray &gbkName);
    void openOrderedVideo(const ZEvent::WindowOrder &order);

    void isFinishPlayer();
    void stopThreads();
    void releaseAudioDevices();
    void testThread();
    bool sleepUnlessStopping(std::chrono::milliseconds duration);

    QTabWidget *tabWidget_ = nullptr;
    QWidget *videoPage_ = nullptr;
    QWidget *screenPage_ = nullptr;
    QWidget *documentPage_ = nullptr;
    QToolBar *videoToolBar_ = nullptr;
    QToolBar *screenToolBar_ = nullptr;
    QToolBar *documentToolBar_ = nullptr;
    QGridLayout *videoGrid_ = nullptr;
    QGridLayout *screenGrid_ = nullptr;
    QGridLayout *documentGrid_ = nullptr;
    // The video windows, their layouts, menus and full screen.
    std::unique_ptr<VideoWall> wall_;
    std::unique_ptr<ShareTabs> shares_;
    WatchedShare screenShare_;
    WatchedShare documentShare_;
    SignInChoices signIn_;
    // Config "isTestVideo": a generated picture stands in for the camera.
    int isTestVideo = 0;
    QFont appFont;

    QDockWidget *localVideoDock_ = nullptr;
    QDockWidget *userControlDock_ = nullptr;
    QDockWidget *userListDock_ = nullptr;
    QDockWidget *textDock_ = nullptr;
    QLabel *localVideoLabel_ = nullptr;
    QWidget *userControlWidget_ = nullptr;
    // The participants' list widget: the window's event filter hands its
    // right clicks to participants_.
    QListWidget *userList_ = nullptr;

    // Made first: everything after it may write to its labels.
    MeetingStatusBar *statusBar_ = nullptr;
    QAction *freeModeAction_ = nullptr;
    QAction *chairmanModeAction_ = nullptr;
    QAction *inputMethodAction_ = nullptr;

    QSplashScreen *splash_ = nullptr;
    QTimer *splashTimer_ = nullptr;
    QTimer *fbsTimer_ = nullptr;
    QTimer *lossTimer_ = nullptr;
    QTimer *settleTimer_ = nullptr;
    QTimer *pingTimer_ = nullptr;
    QTimer *soundTimer_ = nullptr;
    QTimer *signTimer_ = nullptr;
    screenCap *screenGrabber_ = nullptr;
    std::unique_ptr<fileCap> documentGrabber_;
    bool splashFinished_ = false;

    int desktopWidth_ = 0;
    int desktopHeight_ = 0;
    bool hasCaptionModel_ = false;
    int cameraIndex_ = 0;
    int cameraQuality_ = 4;
    int cameraFrameRate_ = 20;
    int cameraWidth_ = 352;
    int cameraHeight_ = 288;

    std::function<void()> keepAliveSender_;
    std::function<void()> socketCloser_;

    // The window's own threads and their stop signal.
    std::mutex threadMutex_;
    std::condition_variable threadWake_;
    bool stopThreads_ = false;
    std::thread finishPlayerThread_;
    std::thread testVideoThread_;
    bool isShutDown_ = false;
    // The meeting was ended: no question is asked again.
    bool meetingEnded_ = false;
};
