/*
 * Lends a widget from another window's layout to a frameless host that covers a screen, and later
 * puts it back in the same slot. A placeholder trades places with the widget: while one is in the
 * host, the other holds the slot at home. The move methods place the host first, then borrow, then
 * show it; borrowed_ marks a loan in progress and blocks a second one.
 */
#include "fullscreendlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

FullScreenDlg::FullScreenDlg(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
    placeholder_ = new QWidget(this);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(placeholder_);
}

// A widget still borrowed goes home when its owner is still there (the
// meeting window deletes the host before its pages); otherwise it goes with
// the host.
FullScreenDlg::~FullScreenDlg()
{
    giveBack();
}

// Puts arriving into leaving's slot and leaving into the host; borrow and giveBack call it with
// the roles swapped. On false, arriving is still in the host.
bool FullScreenDlg::exchange(QWidget *leaving, QWidget *arriving)
{
    QWidget *owner = leaving->parentWidget();
    if (!owner || owner == this || !owner->layout())
        return false;
    // Read before the swap and passed to the arriving widget. A page hidden at home leaves a
    // hidden placeholder, and so comes back hidden although borrow shows it.
    const bool wasHidden = leaving->isHidden();
    layout_->removeWidget(arriving);
    // The recursive search also finds a widget in a layout nested inside the owner's.
    QLayoutItem *replaced = owner->layout()->replaceWidget(leaving, arriving, Qt::FindChildrenRecursively);
    if (!replaced) {
        layout_->addWidget(arriving);
        return false;
    }
    // This is only the old layout item, which replaceWidget leaves to the caller; the widget
    // itself lives on.
    delete replaced;
    arriving->setHidden(wasHidden);
    layout_->addWidget(leaving);
    return true;
}

bool FullScreenDlg::borrow(QWidget *w)
{
    if (borrowed_ || !w || !placeholder_ || !exchange(w, placeholder_))
        return false;
    w->show();
    borrowed_ = w;
    return true;
}

bool FullScreenDlg::giveBack()
{
    if (!borrowed_ || !placeholder_ || !exchange(placeholder_, borrowed_))
        return false;
    borrowed_ = nullptr;
    return true;
}

void FullScreenDlg::placeOn(QScreen *screen)
{
    if (!screen)
        return;
    // Placed while empty: moving to a screen may make the host's window anew.
    if (!windowHandle())
        create();
    if (windowHandle()->screen() != screen)
        windowHandle()->setScreen(screen);
    setGeometry(screen->geometry());
}

bool FullScreenDlg::moveFullScreen(QWidget *w)
{
    if (borrowed_)
        return false;
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    placeOn(owner ? owner->screen() : QGuiApplication::primaryScreen());
    if (!borrow(w))
        return false;
    showFullScreen();
    return true;
}

bool FullScreenDlg::moveNormal()
{
    if (!giveBack())
        return false;
    hide();
    return true;
}

bool FullScreenDlg::moveFullScreenTwoMonitor(QWidget *w)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Tested before placeOn, so a refused call does not move a host in use.
    if (borrowed_ || screens.size() < 2)
        return false;
    placeOn(screens.at(1));
    if (!borrow(w))
        return false;
    showNormal();
    // Covers the second screen by its geometry, without the full-screen window state.
    setGeometry(screens.at(1)->geometry());
    return true;
}

bool FullScreenDlg::moveNormalTwoMonitor()
{
    if (!giveBack())
        return false;
    hide();
    placeOn(QGuiApplication::primaryScreen());
    return true;
}

void FullScreenDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void FullScreenDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // A slot may give the widget back during this signal; borrowed_ is then empty and the key
        // goes on to QDialog.
        emit escapePressed();
        // Handled: the dialog's own Escape would hide it.
        if (borrowed_)
            return;
    }
    QDialog::keyPressEvent(event);
}

void FullScreenDlg::reject()
{
    // Hiding the host during a loan would hide the borrowed widget with it.
    if (!borrowed_)
        QDialog::reject();
}
