// The video windows under the mouse: the event filter (resizes, double
// clicks, presses), swapping two windows' videos by drag and drop, closing
// a window's video, the context menus of the tiles and of the screen and
// document pages, and a tile's caption line.
#include "mainwindow.h"

#include "ffmpeglink.h"
#include "fullscreendlg.h"
#include "gbktext.h"
#include "videowall.h"
#include "wire.h"
#include "zembrica.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// Turns mouse, resize and visibility events on the watched widgets into changes of the video
// windows and their bindings. The event filter is the entry point: it keeps drawings and pictures
// at the size of their labels, remembers where a drag began and opens the context menus. A right
// press on a tile stores its window id in selVideoWinId, and the menu commands later look that id
// up again to find the window they act on. Users are bound to windows through the session's video
// bindings, and a chairman's changes are also sent to the room.
constexpr int kScreenPipWindow = MeetingState::kScreenPipWindow;
constexpr int kDocumentPipWindow = MeetingState::kDocumentPipWindow;
constexpr int kPictureInPictureSide = 200;
// The document page is shown this much smaller than its label each way.
constexpr int kDocumentPageMargin = 10;

// Keeps the small window in the lower right corner of its host: a host of 1000 x 700 puts its top
// left corner at (800, 500).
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

} // namespace

// ---------------------------------------------------------------------------
// Event filter

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const QEvent::Type type = event->type();
    // These events are only noted here and still go through the rest of the filter.
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)
        scheduleWindowsSeenUpdate();
    // The full-screen host and the camera's preview are watched for that only.
    if (watched == fullScreenDlg_ || watched == localVideoLabel_)
        return QMainWindow::eventFilter(watched, event);
    if (watched == statusBar()) {
        if (type == QEvent::Resize)
            fitStatusLabels(static_cast<QResizeEvent *>(event)->size().width());
        return QMainWindow::eventFilter(watched, event);
    }
    switch (type) {
    // A resize event arrives after the widget has its new geometry, so the sizes read from the
    // label further on are current.
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        if (watched == screenShareLabel()) {
            // The stored picture size is 5 pixels less than the label each way and never negative:
            // a width of 800 gives 795, a width of 3 gives 0.
            session_.meeting.screenPictureWidth = std::max(0, size.width() - 5);
            session_.meeting.screenPictureHeight = std::max(0, size.height() - 5);
            placePictureInPicture(videoWindow(kScreenPipWindow), size);
            // Returning true ends the event here, so the label's own resize handling does not run;
            // the document label's event is passed on instead.
            return true;
        }
        if (watched == documentShareLabel()) {
            session_.meeting.documentPictureWidth = std::max(0, size.width() - 5);
            session_.meeting.documentPictureHeight = std::max(0, size.height() - 5);
            rescaleDocumentPage();
            placePictureInPicture(videoWindow(kDocumentPipWindow), size);
        }
        if (auto *tile = qobject_cast<QLabel *>(watched)) {
            // Other labels are watched too, but only those on the video wall have a decoder
            // drawing to resize.
            if (wall_->contains(tile))
                resizeTileDrawing(tile);
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (widget)
            onDoubleClick(widget);
        break;
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The list's viewport, not the list itself, receives the mouse presses. Returning true
        // keeps the press from the list's own handling.
        if (press->button() == Qt::RightButton && watched == userList_->viewport()) {
            onListMenuRequested(press->localPos().toPoint());
            return true;
        }
        // buttons() holds everything pressed at this moment, so a right press while the left
        // button is down opens no menu, and a left press during a right press starts no drag.
        if (press->buttons() == Qt::RightButton) {
            auto *label = qobject_cast<QLabel *>(watched);
            if (!label)
                break;
            if (label == screenShareLabel())
                EnterScreenMenu(label);
            else if (label == documentShareLabel())
                EnterFileMenu(label);
            else
                EnterVideoMenu(label);
        } else if (press->buttons() == Qt::LeftButton) {
            // Only the start is remembered; mouseReleaseEvent does the swap and clears it. The
            // press itself is still passed on.
            dragSource = widget;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeTileDrawing(QLabel *tile)
{
    // The decoder's drawing window follows the tile.
    session_.videoBindings().resizeDrawing(static_cast<std::uint64_t>(tile->winId()), tile->width(), tile->height());
}

// Gathers a burst of show, hide and state events into one update. The zero timer runs it from the
// event loop, after the events at hand have been dealt with.
void MainWindow::scheduleWindowsSeenUpdate()
{
    if (windowsSeenUpdateQueued_)
        return;
    windowsSeenUpdateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change caused by the update itself can queue
        // another.
        windowsSeenUpdateQueued_ = false;
        updateWindowsSeen();
    });
}

// Tells the bindings and the video link which pictures can be seen at all. A window counts as seen
// when it is visible, its top-level window is not minimized, and the full-screen host does not
// cover it.
void MainWindow::updateWindowsSeen()
{
    const bool hostCovers = fullScreenDlg_->isVisible() && fullScreenDlg_->isFullScreen();
    // While the host fills the screen, only windows inside it count: a tile moved into the host is
    // seen, one left in the main window is not.
    const auto seen = [this, hostCovers](const QWidget *window) {
        const QWidget *top = window->window();
        return window->isVisible() && !top->isMinimized() && (!hostCovers || top == fullScreenDlg_);
    };
    // internalWinId() gives the present id without creating a native window, unlike winId().
    for (QLabel *window : wall_->windows())
        session_.videoBindings().setWindowSeen(static_cast<std::uint64_t>(window->internalWinId()), seen(window));
    if (session_.videoLink)
        session_.videoLink->setWindowSeen(seen(localVideoLabel_));
}

// Scales from the kept source image each time, not from the pixmap on show, so repeated resizes do
// not add up to a blurred page. A label of 810 x 610 leaves 800 x 600, in which a 1600 x 900 page
// becomes 800 x 450.
void MainWindow::rescaleDocumentPage()
{
    if (documentPageSource_.isNull())
        return;
    QLabel *label = documentShareLabel();
    const QSize room(label->width() - kDocumentPageMargin, label->height() - kDocumentPageMargin);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    label->setPixmap(
        QPixmap::fromImage(documentPageSource_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Leaving a special mode comes before entering one, and the order of the tests decides which mode
// ends. In two-monitor mode any double click leaves it, even one on the screen label; only when no
// mode is active is the clicked widget enlarged.
void MainWindow::onDoubleClick(QWidget *widget)
{
    if (isTwoMonitor) {
        leaveTwoMonitors();
    } else if (widget == screenShareLabel()) {
        // isHideDock tells whether the screen picture is to go back to normal or to fill the
        // screen.
        if (isHideDock)
            ReturnToNoMax();
        else
            FullScreen_Screen();
    } else if (session_.meeting.isFullVideo) {
        fullScreenDlg_->moveNormal();
        session_.meeting.isFullVideo = false;
    } else if (isOneVideoMax) {
        fullScreenDlg_->moveNormal();
        isOneVideoMax = false;
    } else {
        EnterOneVideoMax(widget);
    }
}

// ---------------------------------------------------------------------------
// Drag and drop

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // A drag is a left press on a watched window and its release; the
    // source is forgotten after each release, so that a later release of a
    // press elsewhere swaps nothing.
    if (event->button() == Qt::LeftButton) {
        // Taken and cleared before the swap, so no path through this method leaves an old source
        // behind.
        QWidget *source = dragSource;
        dragSource = nullptr;
        // childAt() gives null where no child lies under the release, and then nothing is swapped.
        // A plain click finds source and target equal, which ChangeVideoHWnd ignores.
        dropTarget = childAt(event->pos());
        if (source && dropTarget)
            ChangeVideoHWnd(source, dropTarget);
    }
    QMainWindow::mouseReleaseEvent(event);
}

// True only for the meeting's video windows, whose index is zero or more; the bool argument is not
// used.
bool MainWindow::isIncludeWidget(const QWidget *label, bool) const
{
    return label && session_.meeting.windowIndexOf(static_cast<std::uint64_t>(label->internalWinId())) >= 0;
}

void MainWindow::ChangeVideoHWnd(QWidget *source, QWidget *target)
{
    if (!source || !target || source == target || !isIncludeWidget(source) || !isIncludeWidget(target))
        return;
    const int sourceIndex = session_.meeting.windowIndexOf(static_cast<std::uint64_t>(source->internalWinId()));
    const int targetIndex = session_.meeting.windowIndexOf(static_cast<std::uint64_t>(target->internalWinId()));
    // Both users are read before either window changes, since the first placement already rebinds
    // the source window. With A in window 0 and nobody in window 2, dragging 0 onto 2 empties
    // window 0 and then shows A in window 2.
    const QByteArray sourceUser = session_.videoBindings().userShownIn(session_.meeting.windowIdOf(sourceIndex));
    const QByteArray targetUser = session_.videoBindings().userShownIn(session_.meeting.windowIdOf(targetIndex));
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
        session_.deliverVideoSetting(name, index);
        // The room is told of the new place only by a chairman, and not while isFPScreen is set.
        if (session_.chairman && !session_.meeting.isFPScreen)
            session_.SendChairmanSelUserData(name, Wire::KindVideo, 1, index);
    };
    place(targetUser, sourceIndex);
    place(sourceUser, targetIndex);
}

// ---------------------------------------------------------------------------
// Closing a window's video

QByteArray MainWindow::unbindWindow(int window)
{
    // Gives back the user the window showed, or an empty array if there was none. The callback
    // stops the decoder's drawing and clears its sender name.
    return session_.videoBindings().unbindWindow(session_.meeting.windowIdOf(window),
                                                 [](CFFmpgLink &decoder, const QByteArray &) {
                                                     decoder.drawEnabled = false;
                                                     decoder.setSenderName(nullptr);
                                                 });
}

// Unbinding comes first, so that the later question whether the user is still shown no longer
// counts this window.
void MainWindow::close_video(int window)
{
    const QByteArray user = unbindWindow(window);
    // A window that showed nobody closes without telling anyone.
    if (user.isEmpty())
        return;
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, user);
    if (session_.chairman)
        session_.SendChairmanCloseSelUserData(name, Wire::KindVideo, 0, window);
    // His video keeps coming while another window still shows it.
    if (!session_.isHasVideoPlay(name)) {
        // Reached only when his last window closed: a user shown in windows 1 and 3 keeps his
        // stream after 1 closes, and loses it when 3 closes too.
        session_.stopUserVideo(name);
        if (session_.chairman)
            session_.SendChairmanSelUserData(name, Wire::KindVideo, 0, Wire::kNoWindow);
    }
}

// The menu command for the selected tile. An id that is no longer a video window gives a negative
// index, and nothing happens.
void MainWindow::close_video()
{
    const int window = session_.meeting.windowIndexOf(selVideoWinId);
    if (window < 0)
        return;
    showNoVideoPicture(window);
    close_video(window);
    SetTableData();
}

void MainWindow::OpenUserVideo()
{
    // sender() is the chosen menu entry, so a call that does not come from an entry's signal does
    // nothing.
    const auto *entry = qobject_cast<QAction *>(sender());
    const int window = session_.meeting.windowIndexOf(selVideoWinId);
    if (!entry || window < 0)
        return;
    char name[Wire::kNameSize];
    // The name comes from the entry's data, because its text has doubled ampersands: "A&B" is
    // written there as "A&&B".
    GbkText::writeField(name, Wire::kNameSize, entry->data().toString());
    session_.OpenVideoPlayer(name, window);
    if (session_.chairman && !session_.meeting.isFPScreen)
        session_.SendChairmanSelUserData(name, Wire::KindVideo, 1, window);
}

// ---------------------------------------------------------------------------
// Context menus

QMenu *MainWindow::preparedMenu(QMenu **menu)
{
    // The menu is made once, owned by the window and stored through the caller's pointer. It is
    // emptied at each use, or entries of earlier openings would pile up.
    if (!*menu)
        *menu = new QMenu(this);
    (*menu)->clear();
    (*menu)->setFont(appFont);
    (*menu)->setContentsMargins(0, 0, 0, 0);
    (*menu)->setFixedWidth(150);
    return *menu;
}

void MainWindow::EnterVideoMenu(QLabel *tile)
{
    if (isTwoMonitor)
        return;
    QMenu *menu = preparedMenu(&tileMenu_);
    // Must be set before the menu is filled: the caption entry's check mark is read for this tile,
    // and the commands act on the same id.
    selVideoWinId = static_cast<std::uint64_t>(tile->internalWinId());
    // Any video being received can be shown here as well.
    for (const CPlayerData &user : session_.userListSnapshot()) {
        if (!session_.isHasVideoPlay(user.userName))
            continue;
        const QString name = GbkText::readFieldUnicode(user.userName, Wire::kNameSize);
        QAction *entry = menu->addAction(entryText(name), this, &MainWindow::OpenUserVideo);
        entry->setData(name);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("关闭视频"), this, qOverload<>(&MainWindow::close_video));
    QAction *caption = menu->addAction(QStringLiteral("显示字幕"), this, &MainWindow::sel_textline);
    caption->setCheckable(true);
    caption->setChecked(ReturnSelTextLine());
    if (session_.chairman) {
        QAction *splitScreen = menu->addAction(QStringLiteral("分屏屏幕同步"), this, &MainWindow::OpenFPScreen);
        splitScreen->setCheckable(true);
        splitScreen->setChecked(session_.meeting.isFPScreen);
    }
    // Offered only while neither full-screen mode is active, as onDoubleClick is what leaves them.
    if (!session_.meeting.isFullVideo && !isOneVideoMax) {
        menu->addAction(QStringLiteral("单路视频全屏"), this, &MainWindow::fullScreen_video);
        menu->addAction(QStringLiteral("分屏视频全屏"), this, &MainWindow::FP_FullScreen);
    }
    SetMenuQSS(menu, 1);
    menu->exec(QCursor::pos());
}

void MainWindow::EnterScreenMenu(QLabel *)
{
    QMenu *menu = preparedMenu(&screenMenu_);
    menu->addAction(QStringLiteral("屏幕全屏模式"), this, &MainWindow::FullScreen_Screen);
    // Without a screen link the mode counts as 0, so the quality entry is shown checked.
    const int pictureMode = session_.screenLink ? session_.screenLink->screenPictureMode() : 0;
    QAction *quality = menu->addAction(QStringLiteral("屏幕质量优先"), this, &MainWindow::SetScreenRGB);
    quality->setCheckable(true);
    quality->setChecked(pictureMode == 0);
    QAction *efficiency = menu->addAction(QStringLiteral("屏幕效率优先"), this, &MainWindow::SetScreenYUV);
    efficiency->setCheckable(true);
    efficiency->setChecked(pictureMode == 1);
    QAction *pip = menu->addAction(QStringLiteral("视频画中画"), this, &MainWindow::SetScreenVideo);
    pip->setCheckable(true);
    pip->setChecked(screenShare_.isPictureInPictureShown());
    SetMenuQSS(menu, 1);
    menu->exec(QCursor::pos());
}

void MainWindow::EnterFileMenu(QLabel *)
{
    QMenu *menu = preparedMenu(&fileMenu_);
    QAction *pip = menu->addAction(QStringLiteral("视频画中画"), this, &MainWindow::SetFileVideo);
    pip->setCheckable(true);
    pip->setChecked(documentShare_.isPictureInPictureShown());
    SetMenuQSS(menu, 1);
    menu->exec(QCursor::pos());
}

// ---------------------------------------------------------------------------
// Caption line of a tile

bool MainWindow::ReturnSelTextLine()
{
    // A tile without a binding has no caption state, and its entry is shown unchecked.
    return session_.videoBindings().captionLine(selectedBoundTile()).value_or(false);
}

void MainWindow::SetTextLine()
{
    session_.videoBindings().toggleCaptionLine(selectedBoundTile());
}

void MainWindow::SendTextLine()
{
    // The optional keeps "no binding" apart from "line switched off": the first sends nothing, the
    // second sends 0.
    const std::optional<bool> captionLine = session_.videoBindings().captionLine(selectedBoundTile());
    if (!captionLine)
        return;
    // No name: every participant switches the line of the same window.
    const char everybody[Wire::kNameSize] = {};
    session_.SendTextLine(session_.meeting.windowIndexOf(selVideoWinId), *captionLine ? 1 : 0, everybody);
}

// An id that is not a video window's becomes 0, so the caption methods never pass a stale
// selection on to the bindings.
std::uint64_t MainWindow::selectedBoundTile() const
{
    // Only the video windows' ids count.
    return session_.meeting.windowIndexOf(selVideoWinId) < 0 ? 0 : selVideoWinId;
}

void MainWindow::sel_textline()
{
    // Toggled before sending, because SendTextLine reads the state back: a line that was off is
    // switched on here and goes out as 1.
    SetTextLine();
    if (session_.chairman)
        SendTextLine();
}
