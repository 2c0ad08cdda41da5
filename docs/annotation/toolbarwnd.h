#pragma once

// The annotation tool bar: a small frameless bar above every window, from
// which the user picks the overlay's tool, line width and pen colour, lets
// the mouse through to the windows below, undoes, redoes, clears, takes a
// screenshot and ends the annotation. It owns the overlay (CanvasWnd) and
// the screenshot selector, which says what became of a shot through the
// notice function the bar's creator gives. Dragged with the left button; put against the
// left, top or right edge of the desktop it slides away to a 6-pixel strip
// and back when the mouse enters the strip. GUI thread only.

#include "canvasscene.h"

#include <QWidget>

#include <functional>
#include <memory>

class CanvasWnd;
class QAbstractButton;
class QAction;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class ScreenShots;

class ToolbarWnd : public QWidget
{
    Q_OBJECT

public:
    // Where the last check found the bar.
    enum Edge { NoEdge = 0, TopEdge = 1, RightEdge = 2, LeftEdge = 4 };
    static constexpr int kStrip = 6;
    static constexpr int kFirstCheckMs = 8000;

    // Where the screenshot selector's notices go (the meeting's notices).
    using Notice = std::function<void(const QString &text)>;

    explicit ToolbarWnd(Notice notice, QWidget *parent = nullptr);
    ~ToolbarWnd() override;

    // true: the overlay lets the mouse through; false: it takes it to draw.
    void setMouseThrough(bool on);
    // Ends the annotation as the close button does.
    void ReleaseTool();

    bool isAutoHide();
    void hideWidget();
    void showWidget();

    CanvasWnd *canvas() const { return canvas_.get(); }
    ScreenShots *screenShots() const { return screenShots_.get(); }
    QAbstractButton *button(const QString &objectName) const;
    QMenu *lineWidthMenu() const { return lineWidthMenu_; }
    bool isDrawing() const { return drawing_; }
    int edge() const { return edge_; }
    // The colour dialog is run through this (a modal dialog unless a test
    // sets one); an invalid colour means cancelled.
    void setColorChooser(std::function<QColor()> chooser) { colorChooser_ = std::move(chooser); }

signals:
    // The annotation ended: the owner forgets the bar.
    void released();

public slots:
    void onToolbarTopSignal();
    void onMouseTrought();
    void trigerMenu(QAction *action);
    void on_Timer();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildForm();
    void initMenu();
    void chooseTool(BrushState tool);
    void chooseColor();
    void openScreenShots();
    // The bar's own override cursor: at most one at a time.
    void setToolCursor(const QString &picture, int hotX, int hotY);
    void restoreToolCursor();
    void slideTo(const QRect &target);

    int edge_ = NoEdge;
    bool hidden_ = false;
    int desktopWidth_ = 0;
    std::unique_ptr<CanvasWnd> canvas_;
    bool drawing_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    QMenu *lineWidthMenu_ = nullptr;
    std::unique_ptr<ScreenShots> screenShots_;
    QTimer *firstCheck_ = nullptr;
    QPushButton *colorButton_ = nullptr;
    bool cursorPushed_ = false;
    std::function<QColor()> colorChooser_;
    Notice notice_;
};
