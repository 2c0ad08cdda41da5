/*
 * Shows a peer's movie in one label that fills a fixed-size dialog. SetInitMovieDisplay ties the
 * label's native window to the drawing object and then enters the dialog in the slot, through
 * which DrawData brings the pictures in. Closing and destruction take the same way back: the label
 * returns from full screen, the slot is cleared, the drawing is released.
 */
#include "playmoviedialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

CPlayMovieDialog::CPlayMovieDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CPlayMovieDialog"));
    setWindowTitle(QStringLiteral("远程接收流媒体(双击视频全屏）"));
    setFixedSize(596, 352);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    movie_label = new QLabel(this);
    movie_label->setObjectName(QStringLiteral("movie_label"));
    movie_label->setFocusPolicy(Qt::StrongFocus);
    movie_label->setAlignment(Qt::AlignCenter);
    movie_label->setFrameShape(QFrame::Box);
    movie_label->setStyleSheet(QStringLiteral("QLabel{background-color:rgb(0,0,0);}"));
    movie_label->installEventFilter(this);
    layout->addWidget(movie_label);
}

CPlayMovieDialog::~CPlayMovieDialog()
{
    leaveFullScreen();
    releaseDisplay();
}

void CPlayMovieDialog::SetInitMovieDisplay(MovieDisplaySlot &slot)
{
    // Bound before the slot is set, so the first picture that comes through the slot finds a
    // window to draw into. winId() makes the label a native window if it is not one yet.
    drawing_.bind(static_cast<std::uint64_t>(movie_label->winId()));
    slot_ = &slot;
    slot.set(this);
}

int CPlayMovieDialog::DrawData(const AVFrame *picture, int width, int height)
{
    return drawing_.DrawData(picture, width, height);
}

void CPlayMovieDialog::releaseDisplay()
{
    // The slot goes first: once clear() returns no picture is being drawn, and drawing_ can be
    // released. A second call, from the destructor after a close, finds slot_ null and skips the
    // clear.
    if (slot_)
        slot_->clear();
    slot_ = nullptr;
    drawing_.release();
}

void CPlayMovieDialog::leaveFullScreen()
{
    // As in MovieDialog: the label comes home from the host before the window goes.
    if (fullScreenToggle && movie_label->window() != this)
        fullScreenToggle(movie_label);
}

void CPlayMovieDialog::setFullScreen()
{
    if (fullScreenToggle)
        fullScreenToggle(movie_label);
}

void CPlayMovieDialog::showPlayMenu()
{
    QMenu menu(this);
    QAction *fullScreen = menu.addAction(QStringLiteral("全屏"));
    fullScreen->setEnabled(static_cast<bool>(fullScreenToggle));
    connect(fullScreen, &QAction::triggered, this, &CPlayMovieDialog::setFullScreen);
    menu.exec(QCursor::pos());
}

bool CPlayMovieDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == movie_label) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            setFullScreen();
            return true;
        }
        if (event->type() == QEvent::Resize)
            drawing_.resized(movie_label->width(), movie_label->height());
    }
    return QDialog::eventFilter(watched, event);
}

void CPlayMovieDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        showPlayMenu();
}

void CPlayMovieDialog::keyPressEvent(QKeyEvent *event)
{
    // Out of full screen first, so the label is home when the window goes.
    if (event->key() == Qt::Key_Escape && isFullScreenShown && isFullScreenShown())
        setFullScreen();
    QDialog::keyPressEvent(event);
}

void CPlayMovieDialog::paintEvent(QPaintEvent *)
{
    // SDL draws into the label.
}

// Escape gets here through QDialog::keyPressEvent. Going through close() instead of just hiding
// runs the teardown in closeEvent and emits closed().
void CPlayMovieDialog::reject()
{
    close();
}

void CPlayMovieDialog::closeEvent(QCloseEvent *event)
{
    // A repeated close event skips the teardown, so closed() is emitted once.
    if (!closing_) {
        closing_ = true;
        leaveFullScreen();
        releaseDisplay();
        emit closed();
    }
    event->accept();
}
