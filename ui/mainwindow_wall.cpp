// The meeting window's side of its video wall: the wall made with what it
// needs of the window, and the Parts' tile and full-screen commands, which
// the wall carries out. The window's own event filter: the status bar's
// width and the share pages' picture sizes.
#include "mainwindow.h"

#include "meetingstate.h"
#include "screencap.h"
#include "videowall.h"
#include "videowallsession.h"
#include "zembrica.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>

#include <algorithm>

namespace {

// The document page is shown this much smaller than its label each way.
constexpr int kDocumentPageMargin = 10;

} // namespace

// The wall reaches back into the window only through these hooks. They capture this, so they are
// usable only while the window lives. The page, tab and grid pointers are dereferenced here and
// must exist by now. The commands below, fullScreenDlg() and mouseReleaseEvent() use wall_ without
// a null check, so this has to run before any of them.
void MainWindow::makeVideoWall()
{
    VideoWall::WindowHooks hooks;
    hooks.showDocks = [this](bool shown) {
        for (QDockWidget *dock : {localVideoDock_, userListDock_, textDock_, userControlDock_})
            dock->setVisible(shown);
        // The menu bar is only ever brought back here; hiding the docks leaves it as it is.
        if (shown)
            menuBar()->show();
    };
    hooks.styleMenu = [this](QMenu *menu) { SetMenuQSS(menu, 1); };
    hooks.refreshUserList = [this] { SetTableData(); };
    hooks.grabWholeDesktop = [this](bool whole) { screenGrabber_->setWholeDesktop(whole); };
    hooks.chooseScreenPictureMode = [this](int mode) { OpenScreenRGBYUV(mode); };
    hooks.showInformation = [this](const QString &text) { showInformation(text); };
    hooks.askYesNo = [this](const QString &title, const QString &text) { return askYesNo(title, text); };
    wall_ = std::make_unique<VideoWall>(*this, *tabWidget_, *videoPage_, *videoGrid_, session_.videoBindings(),
                                        session_.meeting(), VideoWallSession::of(session_), std::move(hooks));
}

FullScreenDlg *MainWindow::fullScreenDlg() const
{
    return wall_->fullScreenDlg();
}

// ---------------------------------------------------------------------------
// Event filter

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the watched widget never sees it; what falls through
    // goes to the base class and then on to the widget.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        if (watched == screenShareLabel()) {
            // The stored size is 5 pixels smaller each way and never negative: a label of 805 x
            // 605 gives 800 x 600, one of 3 x 3 gives 0 x 0.
            session_.meeting().screenPictureWidth = std::max(0, size.width() - 5);
            session_.meeting().screenPictureHeight = std::max(0, size.height() - 5);
            return true;
        }
        // Unlike the screen label, this one still gets its own resize event, after the page has
        // been scaled to the label's new size.
        if (watched == documentShareLabel()) {
            session_.meeting().documentPictureWidth = std::max(0, size.width() - 5);
            session_.meeting().documentPictureHeight = std::max(0, size.height() - 5);
            rescaleDocumentPage();
        }
    } else if (type == QEvent::MouseButtonPress && watched == userList_->viewport()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The menu request takes viewport coordinates, which localPos() gives here. Consuming the
        // press keeps the list from handling the right click itself.
        if (press->button() == Qt::RightButton) {
            onListMenuRequested(press->localPos().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Scales from the kept source image, not from the pixmap on show, so repeated resizing does not
// add up losses. A label of 810 x 610 leaves room for 800 x 600, and a 1600 x 900 page becomes 800
// x 450. With no source, or no room inside the margin, the label keeps what it shows.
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

// The position is in window coordinates, as childAt() expects. Where no child lies under it,
// endDrag() gets null, so it is told of the release even when that misses every widget.
void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // A drag is a left press on a video window and its release.
    if (event->button() == Qt::LeftButton)
        wall_->endDrag(childAt(event->pos()));
    QMainWindow::mouseReleaseEvent(event);
}

// Gets the keys the focused child left unhandled. Escape and both Enter keys stop here; the base
// class sees only the others.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        EnterkeyEscape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onClickSend();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------
// The Parts' commands

bool MainWindow::isIncludeWidget(const QWidget *label, bool) const
{
    // The unnamed second argument has no influence on the answer.
    return wall_->isIncludeWidget(label);
}

void MainWindow::ChangeVideoHWnd(QWidget *source, QWidget *target)
{
    wall_->ChangeVideoHWnd(source, target);
}

void MainWindow::close_video(int window)
{
    wall_->close_video(window);
}

void MainWindow::close_video()
{
    wall_->close_video();
}

void MainWindow::EnterOneVideoMax(QWidget *widget)
{
    wall_->EnterOneVideoMax(widget);
}

// The Escape key arrives here through keyPressEvent(), so the key and a direct call take the same
// path into the wall.
void MainWindow::EnterkeyEscape()
{
    wall_->EnterkeyEscape();
}

bool MainWindow::ReturnSelTextLine()
{
    return wall_->ReturnSelTextLine();
}

void MainWindow::SetTextLine()
{
    wall_->SetTextLine();
}

void MainWindow::SendTextLine()
{
    wall_->SendTextLine();
}

void MainWindow::sel_textline()
{
    wall_->sel_textline();
}

void MainWindow::fullScreen_video()
{
    wall_->fullScreen_video();
}

void MainWindow::FP_FullScreen()
{
    wall_->FP_FullScreen();
}

void MainWindow::FullScreen_Screen()
{
    wall_->FullScreen_Screen();
}

void MainWindow::OpenFullScreen_Screen()
{
    wall_->OpenFullScreen_Screen();
}

void MainWindow::ReturnToNoMax()
{
    wall_->ReturnToNoMax();
}

void MainWindow::OpenTwoMonitorShow()
{
    wall_->OpenTwoMonitorShow();
}

void MainWindow::OpenFPScreen()
{
    wall_->OpenFPScreen();
}

void MainWindow::AutoOpenFPScreen()
{
    wall_->AutoOpenFPScreen();
}
