#pragma once

// The one frameless host that shows a widget of the meeting window full
// screen or on the second monitor: it borrows the widget (a placeholder
// takes its place in its own layout) and gives it back later. It holds one
// widget at a time. The meeting window decides when; the movie dialogs use
// the same host.
//
// GUI thread only.

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QScreen;

class FullScreenDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FullScreenDlg(QWidget *parent);
    ~FullScreenDlg() override;

    // Borrows w and shows it full screen on the parent's screen. False, and
    // nothing changed, when w has no parent widget with a layout that holds
    // it, or something is borrowed already.
    bool moveFullScreen(QWidget *w);
    // Gives the borrowed widget back and hides. False when nothing is borrowed.
    bool moveNormal();
    // Borrows w and shows it, not full screen, over the whole second screen.
    // With a single screen nothing stays borrowed and the answer is false.
    bool moveFullScreenTwoMonitor(QWidget *w);
    // Gives the widget back from the second screen and hides on the first.
    bool moveNormalTwoMonitor();

    QWidget *borrowedWidget() const { return borrowed_; }

signals:
    void doubleClicked();
    void escapePressed();

public slots:
    // Never hides itself while it holds a widget: the widget would be gone
    // from the window with no way back.
    void reject() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Puts arriving (in the host) where leaving stands in its owner's
    // layout, and leaving into the host.
    bool exchange(QWidget *leaving, QWidget *arriving);
    bool borrow(QWidget *w);
    bool giveBack();
    void placeOn(QScreen *screen);

    // Lives in the owner's layout while a widget is borrowed: gone with an
    // owner deleted meanwhile, and then nothing can be given back.
    QPointer<QWidget> placeholder_;
    QHBoxLayout *layout_ = nullptr;
    QPointer<QWidget> borrowed_;
};
