/*
 * Runs the annotation tool bar: it builds the buttons, owns the drawing overlay and the screenshot
 * selector, and hides itself at a screen edge. Tool buttons set the scene's tool and then switch
 * the overlay from letting the mouse through to drawing; drawing_ remembers which of the two
 * holds. One override cursor, tracked by cursorPushed_, shows the pen or the eraser and is taken
 * off by the other actions. Separately, isAutoHide works out edge_ and hidden_ from the bar's
 * position, and the enter, leave and timer handlers slide the bar by them.
 */
#include "toolbarwnd.h"

#include "canvaswnd.h"
#include "screenshots.h"

#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// One button of the row. The object name is also the key by which buildForm finds the button again
// to connect it, so a name changed here must be changed there too.
struct ToolButtonSpec {
    const char *objectName;
    const char *toolTip; // nullptr: none
    const char *picture;
};

// The row of tool buttons, left to right.
const ToolButtonSpec kToolButtons[] = {
    {"toolButton_enable", "穿透鼠标", "control"},
    {"toolButton_brush", "铅笔", "pen"},
    {"toolButton_rect", "矩形", "rect"},
    {"toolButton_line", " 直线", "line"},
    {"toolButton_round", "圆形", "round"},
    {"toolButton_arroow", "箭头", "arrow"},
    {"toolButton_text", "文字", "text"},
    {"toolButton_Mosaic", " 马赛克", "mosaic"},
    {"toolButton_linewidth", "线条大小", "linewidth"},
    {"toolButton_end", "往后", "undo"},
    {"toolButton_begin", "往前", "redo"},
    {"toolButton_earse", nullptr, "erase"},
    {"toolButton_del", " 清空", "del"},
};

// Each picture needs a second file with "1" added for the hover state: "pen" uses pen.png and,
// under the cursor, pen1.png. The kind is the widget class the style rule selects.
QString pictureStyle(const char *kind, const QString &picture)
{
    const QString button = QString::fromLatin1(kind);
    return button + QStringLiteral("{border-image: url(:/images/") + picture + QStringLiteral(".png)}") + button +
           QStringLiteral(":hover{border-image: url(:/images/") + picture + QStringLiteral("1.png);}");
}

const char kMenuStyle[] =
    " QMenu {border-radius:0px;font-family:'Arial';font-size:16px;} QMenu::item {height:35px; "
    "width:35px;padding-left:5px;border: 1px solid none;}QMenu::item:selected "
    "{background-color:rgb(0,50,215);                               padding-left:25px;border: 1px solid "
    "rgb(65,173,255);}QMenu::indicator:unchecked{border:1px solid rgb(180,180,180); width:40}";

// Blocks in the dialog's own event loop and gives an invalid colour on cancel, which chooseColor
// takes as "keep the old one". The dialog has no parent, so the bar's destruction during that loop
// does not delete it from the stack.
QColor runColorDialog()
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setCurrentColor(QColor(255, 0, 0, 255));
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.currentColor();
}

} // namespace

ToolbarWnd::ToolbarWnd(Notice notice, QWidget *parent)
    : QWidget(parent)
    , colorChooser_(runColorDialog)
    , notice_(std::move(notice))
{
    // The click handlers connected in here use canvas_ and lineWidthMenu_, which are created
    // further down. That works because they read the members at the click, not when they are
    // connected.
    buildForm();
    desktopWidth_ = QGuiApplication::primaryScreen()->virtualGeometry().width();
    setStyleSheet(QStringLiteral("border:0px"));
    setWindowTitle(QStringLiteral("桌面绘图"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    canvas_ = std::make_unique<CanvasWnd>();
    connect(canvas_.get(), &CanvasWnd::toolbarTopSignal, this, &ToolbarWnd::onToolbarTopSignal);
    connect(canvas_.get(), &CanvasWnd::mouseTrought, this, &ToolbarWnd::onMouseTrought);
    canvas_->show();

    initMenu();

    // A bar that starts at an edge may never get a leave event if the cursor was not on it, so one
    // timed check does the first hiding.
    firstCheck_ = new QTimer(this);
    firstCheck_->setSingleShot(true);
    firstCheck_->setInterval(kFirstCheckMs);
    connect(firstCheck_, &QTimer::timeout, this, &ToolbarWnd::on_Timer);
    firstCheck_->start();
}

ToolbarWnd::~ToolbarWnd()
{
    // The override cursor belongs to the whole application and would outlive the bar.
    restoreToolCursor();
}

void ToolbarWnd::buildForm()
{
    setObjectName(QStringLiteral("ToolbarWnd"));
    resize(685, 49);
    setWindowTitle(QStringLiteral("注释工具"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    grid->addLayout(row, 0, 0);

    QMap<QString, QToolButton *> tools;
    for (const ToolButtonSpec &spec : kToolButtons) {
        auto *button = new QToolButton(this);
        const QString name = QString::fromLatin1(spec.objectName);
        button->setObjectName(name);
        if (spec.toolTip)
            button->setToolTip(QString::fromUtf8(spec.toolTip));
        button->setMinimumSize(35, 25);
        // The eraser button alone has no maximum size.
        if (name != QLatin1String("toolButton_earse"))
            button->setMaximumSize(45, 35);
        button->setStyleSheet(pictureStyle("QToolButton", QString::fromLatin1(spec.picture)));
        row->addWidget(button);
        tools.insert(name, button);
    }

    colorButton_ = new QPushButton(this);
    colorButton_->setObjectName(QStringLiteral("pushButton_select_color"));
    colorButton_->setToolTip(QStringLiteral("颜色"));
    colorButton_->setMinimumSize(35, 25);
    colorButton_->setMaximumSize(45, 35);
    colorButton_->setStyleSheet(QStringLiteral("background:red"));
    grid->addWidget(colorButton_, 0, 1);

    auto *shots = new QPushButton(this);
    shots->setObjectName(QStringLiteral("pushButton_screenshots"));
    shots->setToolTip(QStringLiteral("截图"));
    shots->setMinimumSize(35, 25);
    shots->setMaximumSize(45, 35);
    shots->setStyleSheet(pictureStyle("QPushButton", QStringLiteral("screenshots")));
    grid->addWidget(shots, 0, 3);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("toolButton_close"));
    close->setToolTip(QStringLiteral("退出"));
    close->setMaximumSize(100, 100);
    close->setStyleSheet(pictureStyle("QToolButton", QStringLiteral("close")));
    grid->addWidget(close, 0, 4);

    // Passing this as the context object ends the connections with the bar, so no handler runs on
    // a destroyed one.
    auto onClick = [this](QAbstractButton *button, auto slot) {
        connect(button, &QAbstractButton::clicked, this, slot);
    };
    onClick(tools.value(QStringLiteral("toolButton_enable")), [this] {
        setMouseThrough(true);
        restoreToolCursor();
    });
    onClick(tools.value(QStringLiteral("toolButton_brush")), [this] {
        chooseTool(BrushTool);
        setToolCursor(QStringLiteral(":/images/penCur.png"), 0, 16);
    });
    const std::pair<const char *, BrushState> shapes[] = {
        {"toolButton_rect", RectangleTool}, {"toolButton_line", LineTool},    {"toolButton_round", EllipseTool},
        {"toolButton_arroow", ArrowTool},   {"toolButton_text", TextTool},    {"toolButton_Mosaic", MosaicTool},
    };
    for (const auto &shape : shapes) {
        // Copied so that the handler can capture it by value; the shapes array is gone once
        // buildForm returns.
        const BrushState tool = shape.second;
        onClick(tools.value(QString::fromLatin1(shape.first)), [this, tool] {
            chooseTool(tool);
            restoreToolCursor();
        });
    }
    QToolButton *lineWidth = tools.value(QStringLiteral("toolButton_linewidth"));
    onClick(lineWidth, [this, lineWidth] {
        // The button's position is relative to the bar, its parent, so the bar does the mapping;
        // the menu opens right under the button.
        lineWidthMenu_->popup(mapToGlobal(QPoint(lineWidth->x(), lineWidth->y() + lineWidth->height())));
        restoreToolCursor();
    });
    // Despite the names, "end" steps back through the undo stack and "begin" steps forward.
    onClick(tools.value(QStringLiteral("toolButton_end")), [this] {
        canvas_->setFallback();
        restoreToolCursor();
    });
    onClick(tools.value(QStringLiteral("toolButton_begin")), [this] {
        canvas_->setForward();
        restoreToolCursor();
    });
    onClick(tools.value(QStringLiteral("toolButton_earse")), [this] {
        chooseTool(EraserTool);
        setToolCursor(QStringLiteral(":/images/eraseCur.png"), 0, 0);
    });
    onClick(tools.value(QStringLiteral("toolButton_del")), [this] {
        canvas_->clearCanvas();
        restoreToolCursor();
    });
    onClick(colorButton_, [this] { chooseColor(); });
    onClick(shots, [this] { openScreenShots(); });
    onClick(close, [this] { ReleaseTool(); });
}

void ToolbarWnd::initMenu()
{
    lineWidthMenu_ = new QMenu(this);
    const std::pair<const char *, int> widths[] = {
        {":/images/line11.png", 1}, {":/images/line2.png", 2}, {":/images/line4.png", 4}, {":/images/line6.png", 6}};
    for (const auto &width : widths) {
        auto *action = new QAction(QIcon(QString::fromLatin1(width.first)), QString(), lineWidthMenu_);
        // The width travels with the action, and trigerMenu reads it back from there.
        action->setData(width.second);
        lineWidthMenu_->addAction(action);
    }
    lineWidthMenu_->setWindowFlags(lineWidthMenu_->windowFlags() | Qt::FramelessWindowHint);
    lineWidthMenu_->setAttribute(Qt::WA_TranslucentBackground);
    lineWidthMenu_->setStyleSheet(QString::fromLatin1(kMenuStyle));
    connect(lineWidthMenu_, &QMenu::triggered, this, &ToolbarWnd::trigerMenu);
}

// Searches the bar's children by object name and gives nullptr when none matches.
QAbstractButton *ToolbarWnd::button(const QString &objectName) const
{
    return findChild<QAbstractButton *>(objectName);
}

bool ToolbarWnd::event(QEvent *event)
{
    return QWidget::event(event);
}

void ToolbarWnd::trigerMenu(QAction *action)
{
    const int width = action->data().toInt();
    // Data that is no number reads as 0 and is ignored like other unlisted widths.
    if (width == 1 || width == 2 || width == 4 || width == 6)
        canvas_->setLineWidth(width);
}

// Switches the overlay between letting the mouse through and drawing. Asking for drawing while
// already drawing only raises the bar, which spares the overlay being hidden and shown again.
// Pass-through is applied anew even when it already holds.
void ToolbarWnd::setMouseThrough(bool on)
{
    if (drawing_ && !on) {
        raise();
        return;
    }
    canvas_->setMouseThrough(on);
    // Changing the flags hid the overlay.
    canvas_->show();
    drawing_ = !on;
    // Showing the overlay, itself a stay-on-top window, can put it over the bar, so the bar is
    // raised last.
    raise();
}

void ToolbarWnd::onToolbarTopSignal()
{
    raise();
}

void ToolbarWnd::onMouseTrought()
{
    // The overlay's right button: back to the windows below.
    setMouseThrough(true);
    restoreToolCursor();
}

void ToolbarWnd::chooseTool(BrushState tool)
{
    // Set before the overlay takes the mouse, so that the first press already meets the new tool.
    canvas_->setBrushState(tool);
    setMouseThrough(false);
}

void ToolbarWnd::setToolCursor(const QString &picture, int hotX, int hotY)
{
    const QCursor cursor(QPixmap(picture), hotX, hotY);
    // One cursor of the bar's own on the application's stack, replaced
    // rather than pushed again.
    if (cursorPushed_) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        cursorPushed_ = true;
    }
}

// Does nothing when no cursor of the bar is set, so handlers may call it without checking.
void ToolbarWnd::restoreToolCursor()
{
    if (!cursorPushed_)
        return; // never take off a cursor somebody else set
    QGuiApplication::restoreOverrideCursor();
    cursorPushed_ = false;
}

void ToolbarWnd::chooseColor()
{
    // The overlay covers the first screen and would take the clicks meant for the dialog.
    setMouseThrough(true);
    // The chooser can run an event loop in which the bar is destroyed; after it, no member may be
    // touched until this pointer has been checked.
    QPointer<ToolbarWnd> alive(this);
    const QColor color = colorChooser_();
    if (!alive)
        return; // the annotation ended while the dialog was open
    if (color.isValid()) {
        canvas_->scene()->penColor = color;
        // name() leaves out the alpha: a half-transparent red is written as #ff0000, so the button
        // looks opaque while the pen keeps its transparency.
        colorButton_->setStyleSheet(QStringLiteral("background:") + color.name());
    }
    // Drawing is on afterwards, also after a cancel and also when the mouse was let through
    // before.
    setMouseThrough(false);
    restoreToolCursor();
}

void ToolbarWnd::openScreenShots()
{
    // Made at the first use and kept for later shots.
    if (!screenShots_)
        screenShots_ = std::make_unique<ScreenShots>(notice_);
    screenShots_->show();
    screenShots_->raise();
    restoreToolCursor();
}

void ToolbarWnd::ReleaseTool()
{
    // Has to come before the close, because setMouseThrough shows the overlay again.
    setMouseThrough(true);
    restoreToolCursor();
    canvas_->close();
    // A selector left open would keep covering the desktop.
    if (screenShots_)
        screenShots_->hide();
    close();
    // Last, so that nothing here uses the bar after a receiver has reacted to the signal.
    emit released();
}

// Stores the edge the bar touches in edge_ and whether there is one in hidden_. In a corner the
// first match wins: left, then top, then right. On a 1920-pixel desktop a bar 685 wide counts as
// being at the right edge from x = 1234, since 1234 + 685 = 1919.
bool ToolbarWnd::isAutoHide()
{
    hidden_ = true;
    if (x() < 2)
        edge_ = LeftEdge;
    else if (y() < 2)
        edge_ = TopEdge;
    else if (x() + width() >= desktopWidth_ - 1)
        edge_ = RightEdge;
    else {
        edge_ = NoEdge;
        hidden_ = false;
    }
    return hidden_;
}

void ToolbarWnd::slideTo(const QRect &target)
{
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(100);
    // Starts from where the bar is now, so a slide begun during another one does not jump back to
    // the edge position.
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Moves the bar out over its edge and leaves kStrip pixels on the screen. Without that strip the
// cursor would have nothing to enter, and enterEvent could not bring the bar back.
void ToolbarWnd::hideWidget()
{
    const QRect bar = geometry();
    if (edge_ == TopEdge)
        slideTo(QRect(bar.x(), kStrip - bar.height(), bar.width(), bar.height()));
    else if (edge_ == LeftEdge)
        slideTo(QRect(kStrip - bar.width(), bar.y(), bar.width(), bar.height()));
    else if (edge_ == RightEdge)
        slideTo(QRect(desktopWidth_ - kStrip, bar.y(), bar.width(), bar.height()));
}

// Puts the bar flush with its edge, where isAutoHide still finds it docked: at the right of a
// 1920-pixel desktop x becomes 1920 - 685 = 1235. The next leave therefore hides it again.
void ToolbarWnd::showWidget()
{
    const QRect bar = geometry();
    if (edge_ == TopEdge)
        slideTo(QRect(bar.x(), 0, bar.width(), bar.height()));
    else if (edge_ == LeftEdge)
        slideTo(QRect(0, bar.y(), bar.width(), bar.height()));
    else if (edge_ == RightEdge)
        slideTo(QRect(desktopWidth_ - bar.width(), bar.y(), bar.width(), bar.height()));
}

void ToolbarWnd::on_Timer()
{
    if (isAutoHide())
        hideWidget();
}

void ToolbarWnd::enterEvent(QEvent *event)
{
    if (hidden_)
        showWidget();
    QWidget::enterEvent(event);
}

void ToolbarWnd::leaveEvent(QEvent *event)
{
    // Worked out afresh, since the bar may have been dragged to or away from an edge since the
    // last check.
    if (isAutoHide())
        hideWidget();
    QWidget::leaveEvent(event);
}

void ToolbarWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton)
        dragging_ = true;
    // The grip within the bar: a press at (500, 20) on a bar at (400, 10) gives (100, 10), and a
    // cursor at (520, 25) then moves the bar to (420, 15). It is stored for other buttons too but
    // used only while dragging_ is set.
    dragOffset_ = event->globalPos() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void ToolbarWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_)
        move(event->globalPos() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

void ToolbarWnd::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button ends the drag, not just the left one's.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
