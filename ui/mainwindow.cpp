/*
 * Builds the meeting window around a session and turns what the session reports into changes on
 * screen. The constructor makes helpers, tabs, docks and menus in a fixed order, because later
 * parts use widgets made by earlier ones; a three-second splash timer then shows the window and
 * starts capture, keep-alive and sound timers. Work from other threads arrives as posted events in
 * event(), which passes it to the wall, the shares, the chat or a dialog. The helper objects reach
 * back into the window through hooks. Leaving goes through shutdown() or the destructor's shorter
 * path, and the capture threads end before the widgets they use.
 */
#include "mainwindow.h"

#include "apppaths.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "camerasettings.h"
#include "chatpanel.h"
#include "config.h"
#include "customevents.h"
#include "recordevents.h"
#include "ffmpeglink.h"
#include "filecap.h"
#include "fullscreendlg.h"
#include "screencap.h"
#include "gbktext.h"
#include "livecaptions.h"
#include "localrecording.h"
#include "messagesound.h"
#include "questionbox.h"
#include "sharetabs.h"
#include "shutdownsequence.h"
#include "usercontroldock.h"
#include "userlistdock.h"
#include "videowall.h"
#include "wire.h"
#include "wpscontrol.h"
#include "zembrica.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>
#include <cstring>

namespace {

// Used as an exclusive upper bound too: windows from this number on cannot be opened by a
// chairman's order.
constexpr int kScreenPipWindow = MeetingState::kScreenPipWindow;
constexpr int kVideoWindowCount = MeetingState::kVideoWindowCount;

const char kTitlePrefix[] = "Zembrica多媒体视频会议系统V";

const char kDockTitleStyle[] = "QDockWidget::title {   background-image: url(:/images/DockWidget3.png);   "
                               "background-position: left;   padding-left: 10px; } ";
const char kUserListDockTitleStyle[] = "QDockWidget::title {   background-image: url(:/images/DockWidget3.png);   "
                                       "background-position: left;   padding-left: 10px;  } ";
const char kToolBarStyle[] = "QToolBar{border-color: rgb(ffff, ffff, ffff);border:1px solid;}";

// Style 0 is the roomy form with 16px text, any other value the compact one with 14px. The three
// values are filled in by a single arg() call, so they must stay in the order font size, padding,
// margin.
QString menuStyle(int style)
{
    const bool compact = style != 0;
    const QString fontSize = compact ? QStringLiteral("14px") : QStringLiteral("16px");
    const QString padding = compact ? QStringLiteral("3px 10px 3px 20px") : QStringLiteral("1px 1px 1px 30px");
    const QString margin = compact ? QStringLiteral("3px 10px 3px 10px") : QStringLiteral("1px 1px 1px 1px");
    return QStringLiteral("QMenu { background-color: #FFFFFF; border-radius: 5px; margin: 1px 1px 1px 1px; }"
                          "QMenu::item { color: #333333; height: 24px; background-color: #FFFFFF;"
                          " border-radius: 5px; border: 1px solid #FFFFFF; font-size: %1; padding: %2; margin: %3; }"
                          "QMenu::item:selected, QMenu::item:pressed { background-color: #2F89FC; color: #FFFFFF; }"
                          "QMenu::item:disabled { background-color: #666666; color: #FFFFFF; }")
        .arg(fontSize, padding, margin);
}

// The layouts the user chooses from, fewest tiles first.
struct LayoutEntry {
    // The texts are UTF-8 bytes, so users of the table convert them with QString::fromUtf8().
    const char *icon;
    const char *text;
    // A pointer to member lets one table drive both the tool bar and the menus; each connects it
    // to this window.
    void (MainWindow::*open)();
};
const LayoutEntry kLayoutEntries[] = {
    {":/1.bmp", "一分屏", &MainWindow::OpenOneVideo},      {":/2.bmp", "二分屏", &MainWindow::OpenTwoVideo},
    {":/4.bmp", "四分屏", &MainWindow::OpenFourVideo},     {":/6.bmp", "六分屏", &MainWindow::OpenSixVideo},
    {":/8.bmp", "八分屏", &MainWindow::OpenEightVideo},    {":/9.bmp", "九分屏", &MainWindow::OpenNineVideo},
    {":/12.bmp", "十二分屏", &MainWindow::OpenTwelveVideo}, {":/16.bmp", "十六分屏", &MainWindow::OpenSixteenVideo},
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

MainWindow::MainWindow(Zembrica &session, QWidget *parent)
    : QMainWindow(parent), session_(session), screenShare_(MeetingState::kScreenPipWindow), documentShare_(MeetingState::kDocumentPipWindow)
{
    openers_ = std::make_unique<DialogOpeners>(this);
    registerDialogs();
    // Captures the session and not the window. OnLinePing() calls whatever is stored here, and an
    // empty function sends nothing.
    keepAliveSender_ = [&session = session_] { session.SendKeepAlive(); };
    // The grabber gets a function and not fixed values, because the page's size and the stop flag
    // change during the meeting. Its capture thread calls back into this window, so the grabber
    // has to be stopped before the window goes.
    screenGrabber_ = new screenCap(
        session_.mediaChannels().screenLink(),
        [this]() -> std::optional<GrabPage> {
            return GrabPage{videoPageWindowId(), videoPageSize(), session_.meeting().stopSendingScreen != 0};
        },
        this);
    // The three tab pages share one place: the current page is grabbed at
    // the video page's size.
    documentGrabber_ = std::make_unique<fileCap>(session_.mediaChannels().fileLink(), [this]() -> std::optional<GrabPage> {
        return GrabPage{screenPageWindowId(), videoPageSize(), session_.meeting().stopSendingDocument != 0};
    });

    Config config;
    // The model is set before make(), which builds the cancellers.
    session_.audioRoom().echoCancellers().aecModel = config.get(ConfigKeys::AECModel);
    // The mixing thread may already use a canceller: one made earlier stays.
    session_.audioRoom().echoCancellers().make();

    // Looked up once, before CreateMenu() decides by it whether the caption entry appears.
    hasCaptionModel_ = checkASRModelFile();
    recording_ = std::make_unique<LocalRecording>(session_.mediaChannels(), session_.roomState(), session_.meeting(),
                                                  recordingHooks());
    screenBar_ = std::make_unique<ScreenShareBar>([this] { return screenShareBarCommands(); });
    captions_ = std::make_unique<LiveCaptions>(captionHooks());
    isTestVideo = config.get(ConfigKeys::isTestVideo);

    readTitle();
    setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    // FP_FullScreen() also serves as the command that enters full screen, so the flag is checked
    // first and this function does nothing when the wall is not full screen.
    leaveWallFullScreen_ = [this] {
        if (session_.meeting().isFullVideo)
            FP_FullScreen();
    };

    // Measured before the tabs, docks and status bar are built, since their widths and heights are
    // worked out from these two numbers.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    desktopWidth_ = available.width();
    desktopHeight_ = available.height();
    appFont = QApplication::font();
    appFont.setPixelSize(16);
    setFont(appFont);

    IncomingSplash();
    messageSound_ = new MessageSound(session_.audioRoom().audioDevices(), this);

    // The audio devices belong to the session: the mixing thread writes to
    // the speech output for the whole meeting.
    session_.meeting().isAudioOpen = session_.audioRoom().openAudioDevices();
    // Announced after isAudioOpen has its result.
    session_.announceOwnStream(Wire::KindAudio);

    setWindowTitle(session_.titleText());

    // Before anything that writes to it (the user list's first fill among them).
    CreateStatusBar();
    // The tabs come first: buildTabs() makes the video wall, and buildDocks() registers the local
    // preview with it.
    buildTabs();
    buildDocks();

    // Asking for the ids makes the windows native, which the decoders draw into.
    const QList<QLabel *> &windows = wall_->windows().windows();
    // Bounded by both counts, so a wall with more tiles than videoWinIds has room for writes
    // nothing past the end.
    for (int i = 0; i < windows.size() && i < kVideoWindowCount; ++i)
        session_.meeting().videoWinIds[i] = static_cast<std::uint64_t>(windows[i]->winId());

    // Loads the stored camera number, size, rate and quality before startCamera() is called.
    readMediaSettings();

    startCamera();

    startFinishPlayerThread();
    session_.meeting().isFullVideo = false;
    // After the participants: the box ends with "全部" until the list is
    // rebuilt (which puts "全部" first).
    chat_->recipientBox()->addItem(QStringLiteral("全部"));

    // Needs the status bar, whose connection label it is given by reference.
    reconnection_ = new ReconnectionController(*statusBar_->label(MeetingStatusBar::Field::Connection),
                                               reconnectionSession(), this);
    // Needs the recording and caption helpers made above, because both add their own entries.
    CreateMenu();
    SetTray();
    connectControlButtons();
    setWindowState(Qt::WindowMaximized);
    // Connected only now: adding the first tab changes the current index, and an earlier
    // connection would have sent that to the session as a switch by the user.
    connect(tabWidget_, &QTabWidget::currentChanged, this, &MainWindow::onTabCurrentChanged);

    session_.records().chatWriter().selectUser(session_.ownNameUnicode().toUtf8().toStdString());

    readBannerSettings();

    userList_->setStyleSheet(QStringLiteral("QListWidget::item:selected { background:white; color:white; }"));
    // In a Qt item view the mouse events go to the viewport, so a filter on the list itself would
    // not see them.
    userList_->viewport()->installEventFilter(this);
}

// Reached either after shutdown() or without it; isShutDown_ tells which. What comes before that
// test is done in both cases.
MainWindow::~MainWindow()
{
    // A page or tile shown full screen goes home while the window is whole.
    wall_->giveBackAll();
    // Nothing may post to or queue calls on this window any more.
    session_.withdrawMainWindow(this);
    releaseFloatingWindows();
    // Display threads draw only while the window is shown.
    session_.roomState().mainWindowReady = 0;
    if (!isShutDown_) {
        // Freed without the program's shutdown (a test, or a window the next
        // room's replaces): the window's own part of the steps, in their
        // order; the connection stays. The decoders and the cameras draw
        // into this window's tiles and label: they stop before the native
        // windows go.
        const WindowShutdown steps = shutdownHooks();
        // Only two of the steps are run here. stopTimers also sets isShutDown_, so a late call to
        // FinishSplash() or FinishMainWindows() returns at once.
        steps.stopTimers();
        steps.stopCapture();
        session_.closeMediaChannels();
        releaseAudioDevices();
    }
    // May be a repeat of the capture step: threads already joined are not joinable, so the second
    // call passes over them.
    stopThreads();
    // Parentless windows of this one that are still there; the office
    // programs quit with the panel while this window is whole.
    delete administration_.data();
    delete wpsControl.data();
}

void MainWindow::readTitle()
{
    Config config;
    const QString version = config.get(ConfigKeys::version);
    session_.setTitleText(QString::fromUtf8(kTitlePrefix) + version);
}

void MainWindow::buildTabs()
{
    tabWidget_ = new QTabWidget(this);
    tabWidget_->setFont(appFont);

    // Makes a page with its tool bar on top and a grid that takes all remaining height (stretch
    // 1). The tool bar and the grid are handed back through the pointers, so the caller's members
    // are set before the Init functions use them.
    auto makePage = [this](QToolBar **toolBar, QGridLayout **grid) {
        auto *page = new QWidget(tabWidget_);
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        *toolBar = new QToolBar(page);
        (*toolBar)->setIconSize(QSize(32, 32));
        (*toolBar)->setStyleSheet(QString::fromUtf8(kToolBarStyle));
        box->addWidget(*toolBar);
        *grid = new QGridLayout();
        (*grid)->setContentsMargins(0, 0, 0, 0);
        box->addLayout(*grid, 1);
        return page;
    };

    videoPage_ = makePage(&videoToolBar_, &videoGrid_);
    videoGrid_->setSpacing(1);
    InitVideoToolBar();
    // Makes the wall, which SetNineVideo() on the next line and both share pages further down use
    // without a null check.
    InitVideoLay();
    SetNineVideo();

    // Has to exist before the two share pages are filled: their tool bars, labels and placing all
    // go through it.
    shares_ = std::make_unique<ShareTabs>(session_.mediaChannels(), screenShare_, documentShare_);
    screenPage_ = makePage(&screenToolBar_, &screenGrid_);
    // A fifth of the desktop's width: 384 pixels on a desktop 1920 wide.
    screenPage_->setMinimumWidth(desktopWidth_ / 5);
    InitScreenToolBar();
    InitScreenLay();
    SetOneScreen();

    documentPage_ = makePage(&documentToolBar_, &documentGrid_);
    InitFileToolBar();
    InitFileLay();
    SetOneFile();

    // The order of adding fixes the indexes that the rest of the code writes as numbers: 0 video,
    // 1 screen, 2 document. showShareTab() and applyInterfaceState() depend on it.
    tabWidget_->addTab(videoPage_, QStringLiteral("视频四分屏"));
    tabWidget_->addTab(screenPage_, QStringLiteral("屏幕共享"));
    tabWidget_->addTab(documentPage_, QStringLiteral("文档共享"));
    // The nine-tile layout was placed before the tab existed.
    tabWidget_->setTabText(0, QStringLiteral(" 视频九分屏"));
    setCentralWidget(tabWidget_);
}

void MainWindow::InitVideoLay()
{
    makeVideoWall();
}

void MainWindow::InitScreenLay()
{
    // The label is made by the shares and registered with the wall together with its WatchedShare,
    // so that the wall can place the picture-in-picture on this page.
    wall_->addSharePage(VideoWall::SharePage::Screen, shares_->makeLabel(false, *screenPage_, *this), screenShare_);
}

void MainWindow::InitFileLay()
{
    wall_->addSharePage(VideoWall::SharePage::Document, shares_->makeLabel(true, *documentPage_, *this), documentShare_);
}

void MainWindow::SetOneScreen()
{
    shares_->placeLabel(false, *screenGrid_);
}

void MainWindow::SetOneFile()
{
    shares_->placeLabel(true, *documentGrid_);
}

void MainWindow::buildDocks()
{
    // The docks divide the height left after 115 pixels into thirtieths. For an available height
    // of 1080 that is 965 / 30 = 32 in whole pixels, which makes the preview 5 * 32 = 160 high and
    // the control dock at least 112.
    const int unit = (desktopHeight_ - 115) / 30;
    const QString dockStyle = QString::fromUtf8(kDockTitleStyle);

    // Every dock made here has no features: the user can neither close, move nor float it.
    auto makeDock = [this](const QString &title) {
        auto *dock = new QDockWidget(title, this);
        dock->setMaximumWidth(250);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock->setFont(appFont);
        return dock;
    };

    localVideoDock_ = makeDock(QStringLiteral("本地视频"));
    localVideoDock_->setMinimumWidth(250);
    localVideoDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    localVideoLabel_ = new QLabel(localVideoDock_);
    localVideoLabel_->setMaximumWidth(250);
    localVideoLabel_->setMinimumWidth(200);
    localVideoLabel_->setFixedHeight(5 * unit);
    localVideoLabel_->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
    // The picture is stretched to the label, whose height is fixed.
    localVideoLabel_->setScaledContents(true);
    localVideoLabel_->setStyleSheet(QStringLiteral("QLabel { border: 1px solid rgb(135,136,140); }"));
    localVideoDock_->setWidget(localVideoLabel_);
    wall_->watchLocalPreview(*localVideoLabel_);
    localVideoDock_->setStyleSheet(dockStyle);

    userControlDock_ = makeDock(QStringLiteral("用户控制"));
    userControlDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    userControlWidget_ = new QWidget(userControlDock_);
    auto *controlGrid = new QGridLayout(userControlWidget_);
    controlGrid->setContentsMargins(0, 0, 0, 0);
    controlGrid->setSpacing(1);
    userControlWidget_->setMaximumWidth(250);
    // The same layout entries as in the menu bar, handed to the control dock as a menu of its own.
    auto *layoutMenu = new QMenu(this);
    layoutMenu->setFont(appFont);
    layoutMenu->setContentsMargins(0, 0, 0, 0);
    layoutMenu->setFixedWidth(150);
    addLayoutEntries(layoutMenu);
    SetMenuQSS(layoutMenu, 0);
    controls_ = std::make_unique<UserControlDock>(
        *userControlWidget_, *layoutMenu, session_.streamSettings(), session_.meeting(), session_.audioRoom(),
        [&session = session_](const QString &text) { session.ShowMessage(text); });
    // The clicked signal does two things in order: the microphone is switched, then the room hears
    // of the new state.
    connect(controls_->microphoneButton(), &QPushButton::clicked, this, [this] {
        OpenCloseMIC();
        // The permission dialog tells the room itself; the dock's button does it here.
        session_.announceOwnStream(Wire::KindAudio);
    });
    // "pbutton1" follows the floor: "取消发言" while this user holds it.
    setSpeakButton(controls_->button(1));
    // On a desktop lower than about 900 pixels the height the proportion
    // gives would squeeze the buttons and the level rows over each other.
    userControlWidget_->setFixedHeight(std::max(static_cast<int>(unit * 3.5), controlGrid->minimumSize().height()));
    userControlDock_->setWidget(userControlWidget_);
    userControlDock_->setStyleSheet(dockStyle);

    userListDock_ = makeDock(QStringLiteral("用户列表"));
    // Owns the list's contents. The window keeps only a pointer to the list widget, valid as long
    // as the dock's widgets are.
    participants_ = std::make_unique<UserListDock>(*userListDock_, *this, session_.roomUserLists(),
                                                   session_.playLists(), session_.roomState(), userListHooks());
    userList_ = participants_->listWidget();
    // A third of the same remaining height: 965 / 3 = 321 pixels for an available height of 1080.
    userList_->setMinimumHeight((desktopHeight_ - 115) / 3);
    userListDock_->setStyleSheet(QString::fromUtf8(kUserListDockTitleStyle));

    textDock_ = makeDock(QStringLiteral("文本信息"));
    auto *textWidget = new QWidget(textDock_);
    QFont smallFont = font();
    smallFont.setPointSize(10);
    chat_ = std::make_unique<ChatPanel>(*textWidget, smallFont, chatSession(), session_.records().chatWriter());
    chat_->noticeArea()->setMinimumHeight((desktopHeight_ - 115) / 6);
    connect(chat_->sendButton(), &QPushButton::clicked, this, &MainWindow::onClickSend);
    textDock_->setWidget(textWidget);
    textDock_->setStyleSheet(dockStyle);

    // Docks added to the same area are stacked from top to bottom in this order.
    for (QDockWidget *dock : {localVideoDock_, userControlDock_, userListDock_, textDock_})
        addDockWidget(Qt::LeftDockWidgetArea, dock);
    SetTableData();
}

void MainWindow::readBannerSettings()
{
    Config config;
    // These switches are stored as text, and only exactly "1" means on; a missing or different
    // value means off.
    auto isOne = [&config](const TextSetting &key) { return config.get(key) == QStringLiteral("1"); };
    // A changed mirror setting takes effect as the banner change rebuilds the
    // camera channel's filter graph at its next frame.
    session_.mediaChannels().videoLink().isMirrorVideo = config.get(ConfigKeys::isMirrorVideo);
    session_.mediaChannels().videoLink().SetBanner(
        isOne(ConfigKeys::isAddBanner), isOne(ConfigKeys::boxVisable) ? 1 : 0, config.get(ConfigKeys::boxSite),
        config.get(ConfigKeys::textSite), config.get(ConfigKeys::boxColor), config.get(ConfigKeys::textColor),
        config.get(ConfigKeys::bannerText));
}

void MainWindow::readMediaSettings()
{
    Config config;
    session_.streamSettings().mjpegSetting = config.get(ConfigKeys::isMJPEGVideo);

    const int limitStep = config.get(ConfigKeys::limit_bps);
    // The stored step counts in units of 200 kbps: step 5 gives 1000. A step outside 0 to 9 is
    // ignored and the limit already in the stream settings stays.
    if (limitStep >= 0 && limitStep <= 9)
        session_.streamSettings().cameraBitrateLimitKbps = limitStep * 200;

    cameraIndex_ = config.get(ConfigKeys::videoID);
    // The default "中质量" is level 4.
    cameraQuality_ = CameraSettings::qualityLevel(config.get(ConfigKeys::quality), 4);
    cameraFrameRate_ = config.get(ConfigKeys::fs);
    // The rate is kept twice: here for this window's camera start, in the stream settings for the
    // session.
    session_.streamSettings().cameraFrameRate = cameraFrameRate_;
    const QSize cameraSize = CameraSettings::pictureSize(config.get(ConfigKeys::fb));
    cameraWidth_ = cameraSize.width();
    cameraHeight_ = cameraSize.height();

    const int frameRate = config.get(ConfigKeys::fps_screen);
    // A rate below 1 is replaced by the default here, and screenCaptureIntervalMs() checks again,
    // because the value is later used as a divisor.
    session_.streamSettings().screenFrameRate = frameRate >= 1 ? frameRate : ConfigKeys::fps_screen.defaultValue;
    session_.streamSettings().screenQuality = config.get(ConfigKeys::quality_screen);
}

// ---------------------------------------------------------------------------
// Tool bars and menus

void MainWindow::InitVideoToolBar()
{
    videoToolBar_->addWidget(new QPushButton(QStringLiteral("布局模式"), videoToolBar_));
    // Goes through the table from its start, so the tool bar shows the fewest tiles first.
    for (const LayoutEntry &layout : kLayoutEntries) {
        QAction *action = videoToolBar_->addAction(QIcon(QString::fromUtf8(layout.icon)), QString::fromUtf8(layout.text));
        connect(action, &QAction::triggered, this, layout.open);
    }
    QAction *rotation = videoToolBar_->addAction(QIcon(QStringLiteral(":/lunxun.bmp")), QStringLiteral("视频轮巡"));
    connect(rotation, &QAction::triggered, this, &MainWindow::OpenTurnVideoSetting);
    // Registers the action under its dialog's opener, as addOpenerAction() entries in the menus
    // are tied to theirs.
    openerEntry(rotation, Opener::TurnVideoSetting);
    videoToolBar_->addAction(QIcon(QStringLiteral(":/twoshow.bmp")), QStringLiteral("双屏显示"), this,
                             &MainWindow::OpenTwoMonitorShow);
    videoToolBar_->addAction(QIcon(QStringLiteral(":/fullscreencontrol.bmp")), QStringLiteral("分屏全屏"), this,
                             &MainWindow::FP_FullScreen);
}

void MainWindow::InitScreenToolBar()
{
    QFont toolFont = font();
    toolFont.setPointSize(10);
    auto *screenSettings = new QPushButton(QStringLiteral("本地屏幕设置"), screenToolBar_);
    screenSettings->setFont(toolFont);
    // The permission is read once, when the tool bar is built.
    screenSettings->setEnabled(canOpen(Opener::ScreenSetting));
    connect(screenSettings, &QPushButton::clicked, this, &MainWindow::OpenScreenSettting);
    screenToolBar_->addWidget(screenSettings);
    for (const char *text : {"屏幕全屏", "屏幕画笔"}) {
        auto *button = new QPushButton(QString::fromUtf8(text), screenToolBar_);
        button->setFont(toolFont);
        // The slot is chosen by comparing the button's text, so this literal has to be changed
        // together with the one in the list above; otherwise the button would open the screen pen.
        if (button->text() == QStringLiteral("屏幕全屏"))
            connect(button, &QPushButton::clicked, this, &MainWindow::OpenFullScreen_Screen);
        else
            connect(button, &QPushButton::clicked, this, &MainWindow::OpenDrawScreen);
        screenToolBar_->addWidget(button);
    }
    shares_->addScreenFields(*screenToolBar_, toolFont);
}

void MainWindow::InitFileToolBar()
{
    QFont toolFont = font();
    toolFont.setPointSize(10);
    addOfficeButtons(toolFont);
    shares_->addDocumentField(*documentToolBar_, toolFont);
}

void MainWindow::SetMenuQSS(QMenu *menu, int style)
{
    menu->setStyleSheet(menuStyle(style));
}

void MainWindow::addLayoutEntries(QMenu *menu)
{
    // The menus offer them the other way round, the most tiles first.
    for (auto layout = std::rbegin(kLayoutEntries); layout != std::rend(kLayoutEntries); ++layout)
        menu->addAction(QIcon(QString::fromUtf8(layout->icon)), QString::fromUtf8(layout->text), this, layout->open);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/fullscreencontrol.bmp")), QStringLiteral("分屏全屏"), this,
                    &MainWindow::FP_FullScreen);
}

void MainWindow::CreateMenu()
{
    QMenuBar *bar = menuBar();
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setFont(appFont);

    // Adds a submenu to a menu bar or to another menu. Anything that is not a QMenuBar is cast to
    // QMenu unchecked, so no other kind of widget may be passed. A width of 0 leaves the menu at
    // its natural width.
    auto addMenu = [this](QWidget *owner, const QString &title, int width) {
        QMenu *menu = nullptr;
        if (auto *menuBar = qobject_cast<QMenuBar *>(owner))
            menu = menuBar->addMenu(title);
        else
            menu = static_cast<QMenu *>(owner)->addMenu(title);
        menu->setFont(appFont);
        menu->setContentsMargins(0, 0, 0, 0);
        if (width > 0)
            menu->setFixedWidth(width);
        SetMenuQSS(menu, 0);
        return menu;
    };

    QMenu *userMenu = addMenu(bar, QStringLiteral("用户控制"), 150);
    addOpenerAction(userMenu, QStringLiteral("申请发言"), Opener::SpeakRequest, &MainWindow::OpenAskTalk);
    addOpenerAction(userMenu, QStringLiteral("修改密码"), Opener::AlterPassWord, &MainWindow::OpenAlterPassWord);
    addOpenerAction(userMenu, QStringLiteral("会议管理"), Opener::ConferenceManager, &MainWindow::OpenConferenceManager);

    QMenu *chairMenu = addMenu(bar, QStringLiteral("主席控制"), 150);
    QMenu *modeMenu = addMenu(chairMenu, QStringLiteral("控制模式"), 150);
    freeModeAction_ = modeMenu->addAction(QStringLiteral("自由模式"));
    chairmanModeAction_ = modeMenu->addAction(QStringLiteral("主席控制模式"));
    // Both marks run the same command. No action group keeps them exclusive; setModeActions() does
    // that by setting both.
    for (QAction *action : {freeModeAction_, chairmanModeAction_}) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, &MainWindow::OpenModelSetting);
    }
    // Shows the mode the room already has when the menu is built.
    setModeActions(session_.roomState().roomMode != 0);

    addLayoutEntries(addMenu(bar, QStringLiteral("会议布局"), 150));

    QMenu *settingsMenu = addMenu(bar, QStringLiteral("系统设置"), 200);
    addOpenerAction(settingsMenu, QStringLiteral("视频设置"), Opener::VideoSetting, &MainWindow::OpenVideoSetting);
    addOpenerAction(settingsMenu, QStringLiteral("音频设置"), Opener::AudioSetting, &MainWindow::OpenAudioSetting);
    addOpenerAction(settingsMenu, QStringLiteral("会议参数设置"), Opener::RoomSetting, &MainWindow::OpenRoomSetting);
    addOpenerAction(settingsMenu, QStringLiteral("系统权限设置"), Opener::SystemSetting, &MainWindow::OpenSystemSetting);
    addOpenerAction(settingsMenu, QStringLiteral("监控摄像机设置"), Opener::OnvifSetting, &MainWindow::OpenOnvifSetting);

    QMenu *videoMenu = addMenu(bar, QStringLiteral("视频"), 200);
    addOpenerAction(videoMenu, QStringLiteral("视频轮巡"), Opener::TurnVideoSetting, &MainWindow::OpenTurnVideoSetting);
    addOpenerAction(videoMenu, QStringLiteral("视频非同步切换"), Opener::SelTurnVideoSetting,
                    &MainWindow::OpenSelTurnVideoSetting);
    addOpenerAction(videoMenu, QStringLiteral("横幅设置"), Opener::BannerSetting, &MainWindow::OpenBannerSetting);
    videoMenu->addAction(QStringLiteral("双屏显示"), this, &MainWindow::OpenTwoMonitorShow);

    QMenu *dataMenu = addMenu(bar, QStringLiteral("数据功能"), 200);
    addOpenerAction(dataMenu, QStringLiteral("点对点视频连线"), Opener::P2PConnect, &MainWindow::OpenP2PConnect);
    // Without the model file there is no entry, and so no way from the menu to start the captions.
    if (hasCaptionModel_)
        captions_->addMenuEntry(*dataMenu);
    addOpenerAction(dataMenu, QStringLiteral("会议室设置"), Opener::ConfSetting, &MainWindow::OpenConfSetting);
    addOpenerAction(dataMenu, QStringLiteral("投票管理"), Opener::VoteManager, &MainWindow::OpenVoteManager);
    addOpenerAction(dataMenu, QStringLiteral("在线投票"), Opener::Voting, &MainWindow::OpenVoting);
    addOpenerAction(dataMenu, QStringLiteral("文件共享"), Opener::FileShare, &MainWindow::OpenFileShare);
    addOpenerAction(dataMenu, QStringLiteral("历史消息"), Opener::MoreMsg, &MainWindow::OpenMoreMsg);
    addOpenerAction(dataMenu, QStringLiteral("会议签到"), Opener::Sign, &MainWindow::OpenSign);

    QMenu *movieMenu = addMenu(bar, QStringLiteral("流媒体播放"), 0);
    addOpenerAction(movieMenu, QStringLiteral("协同播放流媒体（主席）"), Opener::MoviePlayer, &MainWindow::OpenMovie);
    movieMenu->addAction(QStringLiteral("远程连接流媒体"), this, &MainWindow::ReOpenMovie);

    QMenu *recordMenu = addMenu(bar, QStringLiteral("录像"), 200);
    recording_->addMenuEntries(*addMenu(recordMenu, QStringLiteral("全屏录制"), 150),
                               *addMenu(recordMenu, QStringLiteral("本地视频录制"), 150));

    QMenu *helpMenu = addMenu(bar, QStringLiteral("帮助"), 200);
    helpMenu->addAction(QStringLiteral("公司网址"), this, &MainWindow::OpenWeb);
    inputMethodAction_ = helpMenu->addAction(QStringLiteral("触摸屏中文输入法"));
    inputMethodAction_->setCheckable(true);
    // Starts from the value in use, so the first click reverses what is really set.
    inputMethodAction_->setChecked(session_.streamSettings().isInput != 0);
    connect(inputMethodAction_, &QAction::triggered, this, &MainWindow::OpenInputModelSetting);
    QMenu *toolsMenu = addMenu(helpMenu, QStringLiteral("实用工具"), 150);
    addOpenerAction(toolsMenu, QStringLiteral("数据传输率统计"), Opener::LostPacket, &MainWindow::OnLostPacket);
    addOpenerAction(toolsMenu, QStringLiteral("个人笔记"), Opener::NoteDialog, &MainWindow::OpenNoteDialog);
    addOpenerAction(helpMenu, QStringLiteral("关于软件"), Opener::About, &MainWindow::OpenAbout);
}

// ---------------------------------------------------------------------------
// Status bar

void MainWindow::CreateStatusBar()
{
    statusBar_ = new MeetingStatusBar(*statusBar(), desktopWidth_);
    // Fills in the user and the room mode at once, before the first message from the room can
    // change them.
    SetUserStatus();
}

void MainWindow::SetUserStatus()
{
    statusBar_->setUser(session_.ownNameUnicode(), session_.roomState().chairman != 0);
    statusBar_->setRoomMode(session_.roomState().roomMode != 0);
}

void MainWindow::Fbs()
{
    // Each counter is taken and zeroed in one step: bytes added meanwhile
    // count in the next second.
    using Field = MeetingStatusBar::Field;
    auto &transfer = session_.statistics().transfer;
    // Pairs each traffic counter with its field in the status bar; a new counter needs a line here
    // and one in the zeroing list of IncomingSplash().
    const struct {
        std::atomic<std::int64_t> *counter;
        Field field;
    } rates[] = {
        {&transfer.audioSendBytes, Field::AudioSend},     {&transfer.videoSendBytes, Field::VideoSend},
        {&transfer.screenSendBytes, Field::ScreenSend},   {&transfer.audioReceiveBytes, Field::AudioReceive},
        {&transfer.videoReceiveBytes, Field::VideoReceive}, {&transfer.screenReceiveBytes, Field::ScreenReceive},
    };
    // The timer fires once a second, so what is taken is already a rate: 64000 bytes counted since
    // the last tick are shown as 64000 and the counter starts again at 0.
    for (const auto &rate : rates)
        statusBar_->setRate(rate.field, rate.counter->exchange(0));
}

void MainWindow::RealLost()
{
    // Covers the 15 seconds since the last call. The two counters are taken one after the other,
    // so a frame counted in between may fall into the next period for one of them.
    const std::int64_t received = session_.statistics().statusReceivedFrames.exchange(0);
    const std::int64_t lost = session_.statistics().statusLostFrames.exchange(0);
    statusBar_->setLoss(received, lost);
}

// ---------------------------------------------------------------------------
// Splash, start-up steps and timers

int MainWindow::screenCaptureIntervalMs(int framesPerSecond)
{
    // The settings dialog offers 2 to 10; a stored value below 1 would make
    // the interval undefined, so it takes the default rate.
    const int rate = framesPerSecond >= 1 ? framesPerSecond : ConfigKeys::fps_screen.defaultValue;
    // Whole milliseconds, rounded down: 10 pictures a second give 100, 3 give 333. Rates above
    // 1000 would give 0.
    return 1000 / rate;
}

void MainWindow::IncomingSplash()
{
    auto &transfer = session_.statistics().transfer;
    // Bytes counted before the window existed would otherwise appear as one large rate at the
    // first tick.
    for (auto *counter : {&transfer.audioSendBytes, &transfer.videoSendBytes, &transfer.screenSendBytes,
                          &transfer.audioReceiveBytes, &transfer.videoReceiveBytes, &transfer.screenReceiveBytes})
        counter->store(0);

    splash_ = new QSplashScreen(QPixmap(QStringLiteral(":/splash.bmp")));
    // The splash frees itself on close(), which is why FinishSplash() clears the pointer right
    // after closing it.
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    splash_->show();
    splash_->showMessage(QStringLiteral("系统正在登陆中，请稍后……"), Qt::AlignHCenter | Qt::AlignBottom, Qt::white);

    splashTimer_ = new QTimer(this);
    splashTimer_->setSingleShot(true);
    // A coarse timer may end the splash up to 150 ms early.
    splashTimer_->setTimerType(Qt::PreciseTimer);
    connect(splashTimer_, &QTimer::timeout, this, &MainWindow::FinishSplash);
    splashTimer_->start(3000);

    // This timer and the others are children of the window: the shutdown step finds them with
    // findChildren() and stops them without a list of its own.
    fbsTimer_ = new QTimer(this);
    connect(fbsTimer_, &QTimer::timeout, this, &MainWindow::Fbs);
    fbsTimer_->start(1000);

    lossTimer_ = new QTimer(this);
    connect(lossTimer_, &QTimer::timeout, this, &MainWindow::RealLost);
    lossTimer_->start(15000);
}

void MainWindow::FinishSplash()
{
    // The splash timer can still lead here after the shutdown has begun; showing the window and
    // starting capture then would undo its steps.
    if (isShutDown_)
        return;
    show();
    setWindowState(Qt::WindowMaximized);
    setVisible(true);
    // Closed once the window is up. QSplashScreen::finish would wait here,
    // in an event loop of its own, for up to a second until the window shows.
    if (splash_) {
        splash_->close();
        splash_ = nullptr;
    }
    setWindowTitle(session_.titleText() + QStringLiteral("(") + session_.roomName() + QStringLiteral(")"));
    // Set after the window is shown, because display threads draw only while this is 1. The
    // destructor puts it back to 0.
    session_.roomState().mainWindowReady = 1;

    StartCapScreen();
    StartCapFile();

    // The second stage of starting runs two seconds after the window appears, that is about five
    // seconds after the splash began.
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    connect(settleTimer_, &QTimer::timeout, this, &MainWindow::FinishMainWindows);
    settleTimer_->start(2000);

    // Starts only once the window is up and sends one keep-alive a second.
    pingTimer_ = new QTimer(this);
    connect(pingTimer_, &QTimer::timeout, this, &MainWindow::OnLinePing);
    pingTimer_->start(1000);

    soundTimer_ = new QTimer(this);
    connect(soundTimer_, &QTimer::timeout, this, &MainWindow::OnSoundValue);
    soundTimer_->start(300);

    // A connection lost during the splash is being waited for: the label
    // says so until the server takes the client back.
    reconnection_->showConnectionState();
    splashFinished_ = true;
}

void MainWindow::StartCapScreen()
{
    // The grabbers grab and encode on capture threads of their own; this
    // thread only tells them where. The rate is taken once: a later change
    // applies at the next start. The grabber itself decides whether sharing
    // is on.
    const int rate = session_.streamSettings().screenFrameRate;
    // The interval and the rate are both passed and come from the same value: 5 pictures a second
    // go in as 200 ms and 5.
    screenGrabber_->start(std::chrono::milliseconds(screenCaptureIntervalMs(rate)), rate, session_.streamSettings().screenQuality);
}

void MainWindow::StartCapFile()
{
    // About three pages a second, whatever the screen's rate is.
    documentGrabber_->start(std::chrono::milliseconds(333));
}

bool MainWindow::hasRunningThreads() const
{
    // A thread that has finished its function stays joinable until stopThreads() joins it, so the
    // start-up poller counts as running long after it has posted its event.
    return finishPlayerThread_.joinable() || testVideoThread_.joinable() || screenGrabber_->running()
           || documentGrabber_->running();
}

void MainWindow::stopCapture()
{
    // The grabbers' threads ask this window where to grab: they end first.
    screenGrabber_->stop();
    documentGrabber_->stop();
}

void MainWindow::FinishMainWindows()
{
    // Like FinishSplash(), does nothing once the shutdown has begun.
    if (isShutDown_)
        return;
    Config config;
    session_.audioRoom().echoCancellers().isAEC = config.get(ConfigKeys::isAEC);
    // A stored 0 counts as absent too.
    const int aecLength = config.get(ConfigKeys::AECLen);
    session_.audioRoom().echoCancellers().aecLength = aecLength != 0 ? aecLength : ConfigKeys::AECLen.defaultValue;
    if (!session_.meeting().isAudioOpen)
        session_.ShowMessage(QStringLiteral("提示：麦克风打开失败，请检查麦克风 "));
    showAudioErrors();
    session_.mediaChannels().videoLink().SetAGC(config.get(ConfigKeys::isAGC) != 0);
    startNetworkCameraFromSettings();
    // Remote screens are drawn into the screen-share label in efficiency mode.
    session_.mediaChannels().screenLink().SetWindowID(static_cast<std::uint64_t>(screenShareLabel()->winId()));
    // The camera's picture is drawn into the label's native window.
    localVideoLabel_->setUpdatesEnabled(!session_.meeting().isVideoOpen);
    // Only the chairman has a split-screen state to pass on at start. The notice comes first and
    // the five-second timer leaves time to withdraw it.
    if (session_.roomState().chairman && config.get(ConfigKeys::isFPSend) != 0) {
        session_.ShowMessage(QStringLiteral(
            "按之前的设置，5秒后启用分屏屏幕同步，如要取消：请在视频分屏右键后取消分屏屏幕同步勾选"));
        // A child of the window, so that a shutdown within the five seconds stops it with the
        // other timers.
        splitScreenTimer_ = new QTimer(this);
        splitScreenTimer_->setSingleShot(true);
        connect(splitScreenTimer_, &QTimer::timeout, this, &MainWindow::AutoOpenFPScreen);
        splitScreenTimer_->start(5000);
    }
    // Files offered before the window was there.
    if (session_.hasOfferedFile())
        BeginDownloadFile();
}

void MainWindow::OnLinePing()
{
    // The sender can be replaced, and an empty one switches the keep-alive off without stopping
    // the timer.
    if (keepAliveSender_)
        keepAliveSender_();
}

void MainWindow::onTabCurrentChanged(int index)
{
    // Stored before the session is told, so that anything reading the state during the call finds
    // the new tab.
    session_.meeting().currentTabIndex = index;
    const char noName[Wire::kNameSize] = {};
    session_.SendChairmanInterfaceSelUserData(noName);
}

// ---------------------------------------------------------------------------
// Threads

bool MainWindow::sleepUnlessStopping(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(threadMutex_);
    // wait_for() returns the predicate's value, so the answer is true after the full time and
    // false as soon as stopThreads_ is set. If it was set before the call, nothing is waited for.
    return !threadWake_.wait_for(lock, duration, [this] { return stopThreads_; });
}

void MainWindow::startFinishPlayerThread()
{
    finishPlayerThread_ = std::thread([this] { isFinishPlayer(); });
}

void MainWindow::isFinishPlayer()
{
    // The user list may be complete before the window exists; the event is
    // posted once, after both the list and the published window are there.
    while (!session_.roomState().userListComplete) {
        // Checked once a second, but a stop wakes it at once, so joining this thread does not have
        // to wait out the second.
        if (!sleepUnlessStopping(std::chrono::seconds(1)))
            return;
    }
    while (!session_.hasMainWindow()) {
        if (!sleepUnlessStopping(std::chrono::milliseconds(100)))
            return;
    }
    // Runs on the poller's thread, which must not touch widgets; the posted event has the list
    // filled on the GUI thread.
    session_.postToMainWindow(ZEvent::UserListChanged);
}

void MainWindow::startTestVideoThread()
{
    testVideoThread_ = std::thread([this] { testThread(); });
}

void MainWindow::testThread()
{
    // 49 bytes of head and 2000 bytes of filling make 2049. The length field written below holds
    // this whole size, head included.
    constexpr int kFrameSize = 2049;
    std::vector<char> frame(kFrameSize, 0);
    const std::int32_t marker = Wire::kMarker;
    const std::int32_t length = kFrameSize;
    // Marker and length are copied in the machine's own byte order.
    std::memcpy(frame.data(), &marker, 4);
    std::memcpy(frame.data() + 4, &length, 4);
    frame[8] = Wire::Video;
    frame[9] = 3;  // media head marker
    frame[10] = 1; // stream kind
    frame[11] = 1; // H.264
    std::memcpy(frame.data() + 17, session_.ownName().data(), Wire::kNameSize);
    std::memset(frame.data() + 49, 1, 2000);
    // A frame about every 30 ms is roughly 33 a second, or some 67 KB of traffic. The stop flag
    // ends the loop during the pause.
    while (sleepUnlessStopping(std::chrono::milliseconds(30))) {
        UDTSendData(frame.data(), kFrameSize);
        // Counted as sent only while connected and with the window published, although the frame
        // is passed on in either case.
        if (session_.connected() && session_.hasMainWindow())
            session_.statistics().transfer.videoSendBytes += kFrameSize;
    }
}

void MainWindow::stopThreads()
{
    // The grabbers have threads of their own that do not wait on threadWake_, so they are stopped
    // separately and first.
    stopCapture();
    {
        // Set under the mutex: a waiting thread either sees the flag when it tests the predicate
        // or is already asleep and gets the notification. Without the lock the wake-up could fall
        // between the two and be missed.
        std::lock_guard<std::mutex> lock(threadMutex_);
        stopThreads_ = true;
    }
    threadWake_.notify_all();
    for (std::thread *thread : {&finishPlayerThread_, &testVideoThread_}) {
        // join() on a thread that was never started would throw. testVideoThread_ may never have
        // run.
        if (thread->joinable())
            thread->join();
        *thread = std::thread();
    }
}

// Returns the window's steps as functions and runs none of them. They capture this window, so they
// have to be run while it exists; the order is up to the caller.
WindowShutdown MainWindow::shutdownHooks()
{
    WindowShutdown steps;
    steps.stopTimers = [this] {
        // Set before the timers stop, so that a start-up stage that is already due ends at its
        // first line.
        isShutDown_ = true;
        reconnection_->stop();
        // The search goes through all descendants, so timers inside the child widgets stop too.
        for (QTimer *timer : findChildren<QTimer *>())
            timer->stop();
    };
    steps.stopCapture = [this] {
        // The grabbers, the test video and the start-up poller, then the
        // cameras, the movie player and the caption client.
        stopThreads();
        // The cameras stop after the threads and before the movie windows; the caption client goes
        // last, when release() has taken it from the mixing thread.
        stopCameras();
        closeMovieWindows();
        captions_->release();
    };
    steps.closeAudio = [this] { messageSound_->close(); };
    steps.uploadAtClose = [this] {
        // A running sign-in is uploaded as it stands; it is not ended.
        if (session_.records().sign().state == 1)
            UpdateSignData();
    };
    // Copied now: a closer set after this call is not used by these steps.
    steps.closeConnection = socketCloser_;
    return steps;
}

void MainWindow::shutdown()
{
    // The timers step sets the flag, so a second call returns here and the steps run once.
    if (isShutDown_)
        return;
    ShutdownSequence sequence;
    // The session combines its own steps with the window's; nothing runs until run().
    session_.addShutdownSteps(sequence, shutdownHooks());
    sequence.run();
}

void MainWindow::releaseAudioDevices()
{
    // The devices are stopped here, on the GUI thread that made them, and not
    // left to the audio system's teardown at exit.
    messageSound_->close();
    session_.audioRoom().closeAudioDevices();
}

// ---------------------------------------------------------------------------
// Layouts

QLabel *MainWindow::videoWindow(int number) const
{
    // Null before the wall is made, so callers during construction have to check. The layout
    // functions below do not have this check.
    return wall_ ? wall_->windows().window(number) : nullptr;
}

void MainWindow::placeTiles(int count)
{
    wall_->placeTiles(count);
}

void MainWindow::SetOneVideo()
{
    // The Set functions only place the tiles; the Open functions below go through the wall's
    // openLayout() and are the ones connected to the menus.
    placeTiles(1);
}

void MainWindow::SetTwoVideo()
{
    placeTiles(2);
}

void MainWindow::SetFourVideo()
{
    placeTiles(4);
}

void MainWindow::SetSixVideo()
{
    placeTiles(6);
}

void MainWindow::SetEightVideo()
{
    placeTiles(8);
}

void MainWindow::SetNineVideo()
{
    placeTiles(9);
}

void MainWindow::SetTwelveVideo()
{
    placeTiles(12);
}

void MainWindow::SetSixteenVideo()
{
    placeTiles(16);
}

void MainWindow::SetTwentyFiveVideo()
{
    placeTiles(25);
}

void MainWindow::OpenOneVideo() { wall_->openLayout(1); }
void MainWindow::OpenTwoVideo() { wall_->openLayout(2); }
void MainWindow::OpenFourVideo() { wall_->openLayout(4); }
void MainWindow::OpenSixVideo() { wall_->openLayout(6); }
void MainWindow::OpenEightVideo() { wall_->openLayout(8); }
void MainWindow::OpenNineVideo() { wall_->openLayout(9); }
void MainWindow::OpenTwelveVideo() { wall_->openLayout(12); }
void MainWindow::OpenSixteenVideo() { wall_->openLayout(16); }
// Has no entry in kLayoutEntries; an interface state with a tile count of 25 opens it.
void MainWindow::OpenTwentyFiveVideo() { wall_->openLayout(25); }

// ---------------------------------------------------------------------------
// Screen and document display

void MainWindow::SetWPSVisable(int visible)
{
    // The embedded office panel, once there is one, takes the label's place.
    documentShareLabel()->setVisible(visible == 0);
    showDocumentPanel(visible != 0);
}

void MainWindow::clearSharePicture(int tabIndex)
{
    // The argument is a tab index, as in showShareTab(): 1 for the screen, 2 for the document.
    shares_->clearPicture(tabIndex);
}

void MainWindow::setVideoWindowUpdates(int window, bool enabled)
{
    wall_->setVideoWindowUpdates(window, enabled);
}

void MainWindow::showNoVideoPicture(int window)
{
    wall_->showNoVideoPicture(window);
}

void MainWindow::showShareTab(int tabIndex)
{
    // Only the two share tabs can be brought forward this way; 0 and values outside the range
    // leave the user's tab as it is.
    if (tabIndex == 1 || tabIndex == 2)
        tabWidget_->setCurrentIndex(tabIndex);
}

std::uint64_t MainWindow::videoPageWindowId()
{
    // Asking for the id makes the page a native window if it was not one yet.
    return static_cast<std::uint64_t>(videoPage_->winId());
}

QSize MainWindow::videoPageSize()
{
    return videoPage_->size();
}

std::uint64_t MainWindow::screenPageWindowId()
{
    // The pages share one place; the current one is the one on screen.
    return static_cast<std::uint64_t>(tabWidget_->currentWidget()->winId());
}

void MainWindow::handleSetPixmap(const QImage &picture)
{
    shares_->showScreenPicture(picture);
}

void MainWindow::SetScreenRGB()
{
    // Mode 0 here and 1 in SetScreenYUV(). OpenScreenRGBYUV() passes on the mode it is given.
    shares_->setScreenPictureMode(0);
}

void MainWindow::SetScreenYUV()
{
    shares_->setScreenPictureMode(1);
}

void MainWindow::OpenScreenRGBYUV(int mode)
{
    shares_->setScreenPictureMode(mode);
}

void MainWindow::SetScreenVideo()
{
    // The same command opens and closes the small picture on this page, so a second call takes the
    // first one back.
    wall_->togglePictureInPicture(VideoWall::SharePage::Screen);
}

void MainWindow::SetFileVideo()
{
    wall_->togglePictureInPicture(VideoWall::SharePage::Document);
}

// ---------------------------------------------------------------------------
// Commands and session hooks

void MainWindow::showInformation(const QString &text)
{
    // Not run modally: the GUI thread never waits on an information box.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    // Markup characters in the text are shown as they are and not interpreted as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, and the box deletes itself when closed, so no pointer to it may be
    // kept.
    box->open();
}

bool MainWindow::askYesNo(const QString &title, const QString &text)
{
    return askQuestion(this, title, text, QStringLiteral("是"), QStringLiteral("否"));
}

void MainWindow::setModeActions(bool chairmanControl)
{
    // The actions are null until CreateMenu() has run. setChecked() does not emit triggered, so
    // setting the marks here does not start OpenModelSetting() again.
    if (freeModeAction_)
        freeModeAction_->setChecked(!chairmanControl);
    if (chairmanModeAction_)
        chairmanModeAction_->setChecked(chairmanControl);
    // The chairman's own change comes back to nobody as a room-mode
    // message: his status bar follows the marks.
    if (statusBar_)
        statusBar_->setRoomMode(chairmanControl);
}

void MainWindow::OpenModelSetting()
{
    session_.SetRoomModel(*this);
}

void MainWindow::OpenInputModelSetting()
{
    Config config;
    // Switching off takes effect without a question, switching on asks first. In both directions
    // the running value and the stored one change together, so they agree after a restart.
    if (session_.streamSettings().isInput) {
        session_.streamSettings().isInput = 0;
        config.set(ConfigKeys::isInput, 0);
        inputMethodAction_->setChecked(false);
        showInformation(QStringLiteral("已经关闭系统自定义输入法，请重启客户端生效"));
        return;
    }
    if (askYesNo(QStringLiteral("提示"), QStringLiteral("是否采用本系统自定义输入法，该输入法主要用于触摸屏等嵌入式设备"))) {
        session_.streamSettings().isInput = 1;
        config.set(ConfigKeys::isInput, 1);
        inputMethodAction_->setChecked(true);
        showInformation(QStringLiteral("已经打开系统自定义输入法，请重启客户端生效"));
    } else {
        // The click has already set the check mark by itself; after a "否" it has to be taken back,
        // since the setting did not change.
        inputMethodAction_->setChecked(false);
    }
}

// ---------------------------------------------------------------------------
// Event sink

bool MainWindow::event(QEvent *event)
{
    // The program's own event numbers and Qt's types share one switch, so the type is compared as
    // an int. Returning true marks an event as handled; the payload types must match those used
    // where the event was posted.
    switch (static_cast<int>(event->type())) {
    case ZEvent::UserListChanged:
        SetTableData();
        return true;
    case ZEvent::NoticeWaiting:
        chat_->showNotice(ZEvent::payloadOf<ZEvent::NoticeLine>(event).text);
        return true;
    case ZEvent::DocumentPictureReady:
        // Unlike the other cases, the answer comes from the shares, so a picture they do not take
        // is reported as not handled.
        return shares_->showDocumentPicture(ZEvent::payloadOf<QImage>(event));
    case ZEvent::ApplyInterfaceState:
        applyInterfaceState(ZEvent::payloadOf<CInterfaceState>(event));
        return true;
    case ZEvent::RoomModeChanged:
        // The event carries no mode: the current one is read from the room's state, so several
        // queued events all end with the latest value.
        setModeActions(session_.roomState().roomMode != 0);
        return true;
    case ZEvent::SpeakRequest:
        answerSpeakRequest(ZEvent::payloadOf<ZEvent::Person>(event).gbkName);
        return true;
    case ZEvent::NetworkCameraStatus:
        onNetworkCameraEnded();
        return true;
    case ZEvent::WatchingScreen:
        shares_->showWatched(false, ZEvent::payloadOf<ZEvent::Person>(event).gbkName);
        return true;
    case ZEvent::ScreenEnded:
        endWatchedStream(screenShare_);
        return true;
    case ZEvent::ChairmanOpensVideo:
        openOrderedVideo(ZEvent::payloadOf<ZEvent::WindowOrder>(event));
        return true;
    case ZEvent::WatchingDocument:
        shares_->showWatched(true, ZEvent::payloadOf<ZEvent::Person>(event).gbkName);
        return true;
    case ZEvent::DocumentEnded:
        endWatchedStream(documentShare_);
        return true;
    case ZEvent::DocumentPageAssembled:
        showDocumentPage(ZEvent::payloadOf<ZEvent::DocumentPage>(event));
        return true;
    case ZEvent::ConnectionLost:
        reconnection_->connectionLost();
        return true;
    case ZEvent::Reconnected:
        reconnection_->reconnected();
        return true;
    case ZEvent::CloseAllVideo:
        session_.CloseAllVideo();
        // Posted and not called, so the list is filled again only after this event is finished.
        session_.postToMainWindow(ZEvent::UserListChanged);
        return true;
    case ZEvent::MovieOverBitrate:
        showImportantNotice(QStringLiteral(
            "警告：流媒体文件的流量已经超过大于4Mb/s（通常这种文件多出自摄像机或者手机拍摄的视频文件），不符合系统的流媒体"
            "播放规则，请先把视频文件压缩到4Mb/s以下的流量再进行播放，具体压缩方法请联系Zembrica官方网站的客服"));
        return true;
    case ZEvent::MovieOverSize:
        showImportantNotice(QStringLiteral(
            "警告：流媒体的视频文件的分辨率超过1080P（1920*1080）的格式（通常这种文件多出自摄像机或者手机拍摄的视频文件）"
            "不符合系统的流媒体播放规则，请将视频压缩后再进行播放，具体压缩方法请联系Zembrica官方网站的客服"));
        return true;
    case ZEvent::MovieRequest:
        askMovieConsent(ZEvent::payloadOf<ZEvent::Person>(event).gbkName);
        return true;
    case ZEvent::MovieSettings:
        showReceivedMovie();
        return true;
    case ZEvent::BringForward:
        setVisible(true);
        showMaximized();
        return true;
    case ZEvent::OwnScreenShared:
        screenBar_->show();
        return true;
    case ZEvent::OwnScreenUnshared:
        screenBar_->close();
        return true;
    case ZEvent::FileOffered:
        // Waits half a second before the download begins; with the window as context, the call is
        // dropped if the window is gone by then.
        QTimer::singleShot(500, this, &MainWindow::BeginDownloadFile);
        return true;
    case ZEvent::NetworkCameraOpened:
        onNetworkCameraOpened();
        return true;
    case ZEvent::OpenAdministration:
        openAdministration();
        return true;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // Shown, hidden, minimised or restored: the tiles' pictures follow.
        wall_->scheduleWindowsSeenUpdate();
        // The base class still has to see these events, since the window's own showing and hiding
        // depends on it.
        return QMainWindow::event(event);
    default:
        return QMainWindow::event(event);
    }
}

void MainWindow::applyInterfaceState(const CInterfaceState &state)
{
    const int page = state.page;
    const int count = state.tileCount;
    const bool fullScreen = state.fullScreen != 0;

    // Pages 1 and 2 only switch the tab; tile count and full screen are ignored there, except that
    // a count of 100 on page 1 also selects picture mode 1.
    if (page == 1) {
        tabWidget_->setCurrentIndex(1);
        if (count == 100)
            OpenScreenRGBYUV(1);
        return;
    }
    if (page == 2) {
        tabWidget_->setCurrentIndex(2);
        return;
    }
    // Page 0 with count 9 and no full screen falls through to the switch and opens nine tiles.
    // Count 100 is no layout: it selects the picture mode and returns, going full screen first if
    // asked to.
    if (page == 0) {
        tabWidget_->setCurrentIndex(0);
        if (count == 100) {
            OpenScreenRGBYUV(1);
            if (fullScreen) {
                session_.meeting().curVideoNum = count;
                FP_FullScreen();
            }
            return;
        }
    }
    // The count is stored before the full-screen command is run, and the layout functions below
    // are passed over.
    if (fullScreen) {
        session_.meeting().curVideoNum = count;
        FP_FullScreen();
        return;
    }
    // A count without a layout, such as 3, changes nothing.
    switch (count) {
    case 1: OpenOneVideo(); break;
    case 2: OpenTwoVideo(); break;
    case 4: OpenFourVideo(); break;
    case 6: OpenSixVideo(); break;
    case 8: OpenEightVideo(); break;
    case 9: OpenNineVideo(); break;
    case 12: OpenTwelveVideo(); break;
    case 16: OpenSixteenVideo(); break;
    case 25: OpenTwentyFiveVideo(); break;
    default: break;
    }
}

void MainWindow::answerSpeakRequest(const QByteArray &gbkRequester)
{
    // In free mode everyone may speak, so the request is granted at once without a question.
    if (!session_.roomState().roomMode) {
        SendReturnAskTalk(true, gbkRequester);
        return;
    }
    // Each request has a question of its own, answered for its requester;
    // the GUI thread does not wait for the answer.
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("发言申请"),
                                QStringLiteral("是否同意 ") + GbkText::toUnicode(gbkRequester)
                                    + QStringLiteral(" 的发言申请"),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *yes = box->addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box->addButton(QStringLiteral("否"), QMessageBox::NoRole);
    // The name is captured by value, because the event that brought it is gone when the answer
    // comes. Closing the box without pressing "是" sends a refusal, so the requester gets an answer
    // either way.
    connect(box, &QMessageBox::finished, this,
            [this, box, yes, gbkRequester] { SendReturnAskTalk(box->clickedButton() == yes, gbkRequester); });
    box->open();
}

void MainWindow::SendReturnAskTalk(bool granted, const QByteArray &gbkName)
{
    // The grant travels as 1, the refusal as 0, addressed by the requester's name in GBK bytes.
    session_.sendShortRequest(Wire::SpeakAnswer, granted ? 1 : 0, gbkName);
}

void MainWindow::openOrderedVideo(const ZEvent::WindowOrder &order)
{
    // Windows 27 and 28 belong to the picture-in-picture commands; anything
    // outside 0-28 names no window at all.
    if (order.windowIndex < 0 || order.windowIndex >= kScreenPipWindow)
        return;
    // The session takes the name as a field of fixed size, so it is written into such a buffer
    // first.
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, order.gbkName);
    session_.OpenVideoPlayer(name, order.windowIndex);
}

void MainWindow::endWatchedStream(WatchedShare &share)
{
    // Tells the two shares apart by address, so callers have to pass the member itself; a copy of
    // documentShare_ would be treated as the screen.
    const bool document = &share == &documentShare_;
    wall_->closePictureInPicture(document ? VideoWall::SharePage::Document : VideoWall::SharePage::Screen);
    shares_->forgetWatched(document);
}

void MainWindow::showDocumentPage(const ZEvent::DocumentPage &page)
{
    // A page without a picture leaves the last one on the label, and its source with it.
    if (page.picture.isNull())
        return;
    documentPageSource_ = page.source;
    documentShareLabel()->setPixmap(QPixmap::fromImage(page.picture));
}

void MainWindow::showImportantNotice(const QString &text)
{
    // Has no parent and is not modal, so it stays open beside the window and the GUI thread goes
    // on; it frees itself when closed.
    auto *box = new QMessageBox(QMessageBox::Information, tr("重要提示"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
