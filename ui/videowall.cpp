// The video windows under the mouse: the event filter (resizes, double
// clicks, presses), swapping two windows' videos by drag and drop, closing
// a window's video, the context menus of the tiles and of the screen and
// document pages, a tile's caption line, the layouts and the share pages'
// picture in picture.
#include "videowall.h"

#include "ffmpeglink.h"
#include "fullscreendlg.h"
#include "gbktext.h"
#include "meetingstate.h"
#include "videobindings.h"
#include "videowallsession.h"
#include "watchedshare.h"
#include "wire.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kPictureInPictureSide = 200;

void placePictureInPicture(QLabel *window, const QSize &host)
{
    window->setGeometry(host.width() - kPictureInPictureSide, host.height() - kPictureInPictureSide,
                        kPictureInPictureSide, kPictureInPictureSide);
}

// A user name as a menu entry: an ampersand is shown, not taken as a shortcut.
QString entryText(const QString &name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::uint64_t nativeId(const QWidget *widget)
{
    return static_cast<std::uint64_t>(widget->internalWinId());
}

} // namespace

VideoWall::VideoWall(QMainWindow &window, QTabWidget &tabs, QWidget &videoPage, QGridLayout &grid,
                     VideoBindings &bindings, MeetingState &meeting, std::unique_ptr<VideoWallSession> session,
                     WindowHooks hooks)
    : window_(window),
      tabs_(tabs),
      videoPage_(videoPage),
      bindings_(bindings),
      meeting_(meeting),
      session_(std::move(session)),
      hooks_(std::move(hooks)),
      windows_(videoPage, grid, *this)
{
    fullScreenDlg_ = new FullScreenDlg(&window_);
    connect(fullScreenDlg_, &FullScreenDlg::doubleClicked, this, [this] {
        if (isTwoMonitor_)
            leaveTwoMonitors();
    });
    connect(fullScreenDlg_, &FullScreenDlg::escapePressed, this, &VideoWall::onHostEscape);
    // Full screen covers the meeting window's tiles but the one it shows.
    fullScreenDlg_->installEventFilter(this);
}

VideoWall::~VideoWall() = default;

void VideoWall::addSharePage(SharePage page, QLabel &host, WatchedShare &share)
{
    windows_.addPictureInPicture(host, page == SharePage::Screen ? QStringLiteral("video32") : QStringLiteral("video33"));
    shareHost(page) = ShareHost{&host, &share};
    host.installEventFilter(this);
}

void VideoWall::watchLocalPreview(QLabel &preview)
{
    localPreview_ = &preview;
    preview.installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Event filter

bool VideoWall::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)
        scheduleWindowsSeenUpdate();
    // The full-screen host and the camera's preview are watched for that only.
    if (watched == fullScreenDlg_ || watched == localPreview_)
        return false;
    switch (type) {
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        for (const SharePage page : {SharePage::Screen, SharePage::Document}) {
            const ShareHost &host = shareHost(page);
            if (watched == host.label)
                placePictureInPicture(windows_.window(host.share->pipWindow()), size);
        }
        if (auto *tile = qobject_cast<QLabel *>(watched)) {
            // The decoder's drawing window follows the tile.
            if (windows_.contains(tile))
                bindings_.resizeDrawing(static_cast<std::uint64_t>(tile->winId()), tile->width(), tile->height());
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (widget)
            onDoubleClick(widget);
        break;
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->buttons() == Qt::RightButton) {
            auto *label = qobject_cast<QLabel *>(watched);
            if (!label)
                break;
            if (label == screenHost_.label)
                EnterScreenMenu();
            else if (label == documentHost_.label)
                EnterFileMenu();
            else
                EnterVideoMenu(label);
        } else if (press->buttons() == Qt::LeftButton) {
            dragSource_ = widget;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void VideoWall::scheduleWindowsSeenUpdate()
{
    if (windowsSeenUpdateQueued_)
        return;
    windowsSeenUpdateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        windowsSeenUpdateQueued_ = false;
        updateWindowsSeen();
    });
}

void VideoWall::updateWindowsSeen()
{
    const bool hostCovers = fullScreenDlg_->isVisible() && fullScreenDlg_->isFullScreen();
    const auto seen = [this, hostCovers](const QWidget *window) {
        const QWidget *top = window->window();
        return window->isVisible() && !top->isMinimized() && (!hostCovers || top == fullScreenDlg_);
    };
    for (QLabel *window : windows_.windows())
        bindings_.setWindowSeen(nativeId(window), seen(window));
    if (localPreview_)
        session_->setOwnPreviewSeen(seen(localPreview_));
}

void VideoWall::onDoubleClick(QWidget *widget)
{
    if (isTwoMonitor_) {
        leaveTwoMonitors();
    } else if (widget == screenHost_.label) {
        OpenFullScreen_Screen();
    } else if (meeting_.isFullVideo) {
        fullScreenDlg_->moveNormal();
        meeting_.isFullVideo = false;
    } else if (isOneVideoMax_) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax_ = false;
    } else {
        EnterOneVideoMax(widget);
    }
}

void VideoWall::setVideoWindowUpdates(int window, bool enabled)
{
    if (QLabel *label = windows_.window(window))
        label->setUpdatesEnabled(enabled);
    // A window was bound: its new decoder learns whether it is seen.
    scheduleWindowsSeenUpdate();
}

void VideoWall::showNoVideoPicture(int window)
{
    // Tiles, bars and picture-in-picture windows alike.
    if (QLabel *label = windows_.window(window)) {
        label->setUpdatesEnabled(true);
        label->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
    }
}

// ---------------------------------------------------------------------------
// Layouts

void VideoWall::placeTiles(int count)
{
    windows_.place(count);
    static const QMap<int, QString> tabTexts = {
        {1, QStringLiteral("视频一分屏")},     {2, QStringLiteral(" 视频二分屏")},
        {4, QStringLiteral(" 视频四分屏")},    {6, QStringLiteral(" 视频六分屏")},
        {8, QStringLiteral(" 视频八分屏")},    {9, QStringLiteral(" 视频九分屏")},
        {12, QStringLiteral(" 视频十二分屏")}, {16, QStringLiteral(" 视频十六分屏")},
        {25, QStringLiteral(" 视频二十五分屏")},
    };
    // The page is the tabs' first once the tabs hold it.
    if (tabs_.indexOf(&videoPage_) == 0)
        tabs_.setTabText(0, tabTexts.value(count));
    meeting_.curVideoNum = count;
}

void VideoWall::openLayout(int count)
{
    // A tile shown full screen goes back to the wall before the wall is laid
    // out anew (the host would otherwise keep a tile the layout has hidden).
    if (isOneVideoMax_) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax_ = false;
    }
    // Laying out the wall hides the pictures in pictures: they close with
    // their video, so that "视频画中画" opens them again at the first click.
    closePictureInPicture(SharePage::Screen);
    closePictureInPicture(SharePage::Document);
    {
        // No display thread draws while the tiles move. Showing and laying
        // out the tiles delivers their resize events right here, and the
        // resize handler takes the same lock: the guard makes that nesting safe.
        const LayoutWriteLocker layout = bindings_.holdLayoutForChange();
        hooks_.showDocks(true);
        placeTiles(count);
        windows_.settle();
    }
    if (tabs_.currentIndex() != 0)
        tabs_.setCurrentIndex(0);
    const char noName[Wire::kNameSize] = {};
    session_->SendChairmanInterfaceSelUserData(noName);
}

// ---------------------------------------------------------------------------
// Drag and drop

void VideoWall::endDrag(QWidget *target)
{
    // The source is forgotten after each release, so that a later release
    // of a press elsewhere swaps nothing.
    QWidget *source = dragSource_;
    dragSource_ = nullptr;
    if (source && target)
        ChangeVideoHWnd(source, target);
}

bool VideoWall::isIncludeWidget(const QWidget *widget) const
{
    return widget && meeting_.windowIndexOf(nativeId(widget)) >= 0;
}

void VideoWall::ChangeVideoHWnd(QWidget *source, QWidget *target)
{
    if (!source || !target || source == target || !isIncludeWidget(source) || !isIncludeWidget(target))
        return;
    const int sourceIndex = meeting_.windowIndexOf(nativeId(source));
    const int targetIndex = meeting_.windowIndexOf(nativeId(target));
    const QByteArray sourceUser = bindings_.userShownIn(nativeId(source));
    const QByteArray targetUser = bindings_.userShownIn(nativeId(target));
    // Each window takes the other's user; a window left without one shows
    // the no-video picture. Binding moves a video already being received,
    // so nothing is asked of the server.
    auto place = [this](const QByteArray &user, int index) {
        if (user.isEmpty()) {
            unbindWindow(index);
            showNoVideoPicture(index);
            return;
        }
        char name[Wire::kNameSize];
        GbkText::writeFieldBytes(name, Wire::kNameSize, user);
        session_->deliverVideoSetting(name, index);
        if (session_->isChairman() && !meeting_.isFPScreen)
            session_->SendChairmanSelUserData(name, Wire::KindVideo, 1, index);
    };
    place(targetUser, sourceIndex);
    place(sourceUser, targetIndex);
}

// ---------------------------------------------------------------------------
// Closing a window's video

QByteArray VideoWall::unbindWindow(int window)
{
    return bindings_.unbindWindow(meeting_.windowIdOf(window), [](CFFmpgLink &decoder, const QByteArray &) {
        decoder.drawEnabled = false;
        decoder.setSenderName(nullptr);
    });
}

void VideoWall::close_video(int window)
{
    const QByteArray user = unbindWindow(window);
    // A window that showed nobody closes without telling anyone.
    if (user.isEmpty())
        return;
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, user);
    if (session_->isChairman())
        session_->SendChairmanCloseSelUserData(name, Wire::KindVideo, 0, window);
    // His video keeps coming while another window still shows it.
    if (!session_->isHasVideoPlay(name)) {
        session_->stopUserVideo(name);
        if (session_->isChairman())
            session_->SendChairmanSelUserData(name, Wire::KindVideo, 0, Wire::kNoWindow);
    }
}

void VideoWall::close_video()
{
    const int window = meeting_.windowIndexOf(selVideoWinId_);
    if (window < 0)
        return;
    showNoVideoPicture(window);
    close_video(window);
    hooks_.refreshUserList();
}

void VideoWall::OpenUserVideo(const QString &userName)
{
    const int window = meeting_.windowIndexOf(selVideoWinId_);
    if (window < 0)
        return;
    char name[Wire::kNameSize];
    GbkText::writeField(name, Wire::kNameSize, userName);
    session_->OpenVideoPlayer(name, window);
    if (session_->isChairman() && !meeting_.isFPScreen)
        session_->SendChairmanSelUserData(name, Wire::KindVideo, 1, window);
}

// ---------------------------------------------------------------------------
// Context menus

QMenu *VideoWall::preparedMenu(QMenu *&menu)
{
    if (!menu)
        menu = new QMenu(&window_);
    menu->clear();
    menu->setFont(window_.font());
    menu->setContentsMargins(0, 0, 0, 0);
    menu->setFixedWidth(150);
    return menu;
}

void VideoWall::showMenu(QMenu *menu)
{
    hooks_.styleMenu(menu);
    menu->exec(QCursor::pos());
}

void VideoWall::EnterVideoMenu(QLabel *tile)
{
    if (isTwoMonitor_)
        return;
    QMenu *menu = preparedMenu(tileMenu_);
    selVideoWinId_ = nativeId(tile);
    // Any video being received can be shown here as well.
    for (const CPlayerData &user : session_->users()) {
        if (!session_->isHasVideoPlay(user.userName))
            continue;
        const QString name = GbkText::readFieldUnicode(user.userName, Wire::kNameSize);
        menu->addAction(entryText(name), this, [this, name] { OpenUserVideo(name); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("关闭视频"), this, qOverload<>(&VideoWall::close_video));
    QAction *caption = menu->addAction(QStringLiteral("显示字幕"), this, &VideoWall::sel_textline);
    caption->setCheckable(true);
    caption->setChecked(ReturnSelTextLine());
    if (session_->isChairman()) {
        QAction *splitScreen = menu->addAction(QStringLiteral("分屏屏幕同步"), this, &VideoWall::OpenFPScreen);
        splitScreen->setCheckable(true);
        splitScreen->setChecked(meeting_.isFPScreen);
    }
    if (!meeting_.isFullVideo && !isOneVideoMax_) {
        menu->addAction(QStringLiteral("单路视频全屏"), this, &VideoWall::fullScreen_video);
        menu->addAction(QStringLiteral("分屏视频全屏"), this, &VideoWall::FP_FullScreen);
    }
    showMenu(menu);
}

void VideoWall::EnterScreenMenu()
{
    QMenu *menu = preparedMenu(screenMenu_);
    menu->addAction(QStringLiteral("屏幕全屏模式"), this, &VideoWall::FullScreen_Screen);
    const int pictureMode = session_->screenPictureMode();
    QAction *quality =
        menu->addAction(QStringLiteral("屏幕质量优先"), this, [this] { hooks_.chooseScreenPictureMode(0); });
    quality->setCheckable(true);
    quality->setChecked(pictureMode == 0);
    QAction *efficiency =
        menu->addAction(QStringLiteral("屏幕效率优先"), this, [this] { hooks_.chooseScreenPictureMode(1); });
    efficiency->setCheckable(true);
    efficiency->setChecked(pictureMode == 1);
    QAction *pip = menu->addAction(QStringLiteral("视频画中画"), this,
                                   [this] { togglePictureInPicture(SharePage::Screen); });
    pip->setCheckable(true);
    pip->setChecked(screenHost_.share->isPictureInPictureShown());
    showMenu(menu);
}

void VideoWall::EnterFileMenu()
{
    QMenu *menu = preparedMenu(fileMenu_);
    QAction *pip = menu->addAction(QStringLiteral("视频画中画"), this,
                                   [this] { togglePictureInPicture(SharePage::Document); });
    pip->setCheckable(true);
    pip->setChecked(documentHost_.share->isPictureInPictureShown());
    showMenu(menu);
}

// ---------------------------------------------------------------------------
// Caption line of a tile

std::uint64_t VideoWall::selectedVideoWindow() const
{
    // Only the video windows' ids count.
    return meeting_.windowIndexOf(selVideoWinId_) < 0 ? 0 : selVideoWinId_;
}

bool VideoWall::ReturnSelTextLine() const
{
    return bindings_.captionLine(selectedVideoWindow()).value_or(false);
}

void VideoWall::SetTextLine()
{
    bindings_.toggleCaptionLine(selectedVideoWindow());
}

void VideoWall::SendTextLine()
{
    const std::optional<bool> captionLine = bindings_.captionLine(selectedVideoWindow());
    if (!captionLine)
        return;
    // No name: every participant switches the line of the same window.
    const char everybody[Wire::kNameSize] = {};
    session_->SendTextLine(meeting_.windowIndexOf(selVideoWinId_), *captionLine ? 1 : 0, everybody);
}

void VideoWall::sel_textline()
{
    SetTextLine();
    if (session_->isChairman())
        SendTextLine();
}

// ---------------------------------------------------------------------------
// Picture in picture

void VideoWall::togglePictureInPicture(SharePage page)
{
    const ShareHost &host = shareHost(page);
    WatchedShare &share = *host.share;
    if (share.sharer().isEmpty()) {
        hooks_.showInformation(page == SharePage::Screen
                                   ? QStringLiteral("画中画视频必须要在切出屏幕共享后才能观看对方的视频")
                                   : QStringLiteral("画中画视频必须要在切出文档共享后才能观看对方的视频"));
        return;
    }
    char name[Wire::kNameSize];
    GbkText::writeField(name, Wire::kNameSize, share.sharer());
    QLabel *window = windows_.window(share.pipWindow());
    if (share.isPictureInPictureShown()) {
        closePictureInPicture(page);
    } else {
        window->show();
        session_->OpenVideoPlayer(name, share.pipWindow());
        placePictureInPicture(window, host.label->size());
        share.setPictureInPictureShown(true);
    }
    session_->userListChanged();
}

void VideoWall::closePictureInPicture(SharePage page)
{
    WatchedShare *share = shareHost(page).share;
    if (!share || !share->isPictureInPictureShown())
        return;
    // Its user's video is no longer asked for unless another window shows it.
    close_video(share->pipWindow());
    windows_.window(share->pipWindow())->hide();
    share->setPictureInPictureShown(false);
}
