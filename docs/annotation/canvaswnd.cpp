#include "canvaswnd.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QUndoStack>

// ---------------------------------------------------------------------------
// AddCommand

AddCommand::AddCommand(CanvasScene *scene, QGraphicsItem *item)
    : item_(item)
    , scene_(scene)
    , position_(item->pos())
{
    scene_->retainItem(item_);
}

AddCommand::~AddCommand()
{
    scene_->releaseItem(item_);
}

void AddCommand::redo()
{
    if (item_->scene() != scene_)
        scene_->addItem(item_);
    item_->setPos(position_);
    scene_->clearSelection();
    scene_->invalidate();
}

void AddCommand::undo()
{
    // An erased item is out of the scene already.
    if (item_->scene() == scene_)
        scene_->removeItem(item_);
    scene_->invalidate();
}

// ---------------------------------------------------------------------------
// CanvasWnd

namespace {
// What a drawing overlay is: a frameless window above the others.
constexpr Qt::WindowFlags kOverlayFlags = Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
} // namespace

CanvasWnd::CanvasWnd(QGraphicsView *parent)
    : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("CanvasWnd"));
    setWindowTitle(QStringLiteral("Form"));
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        setGeometry(screens.first()->geometry());
    setMouseThrough(true);
    setStyleSheet(QStringLiteral("background: transparent;border:0px"));
    setRenderHint(QPainter::Antialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    scene_ = new CanvasScene;
    // The scene covers the whole overlay from its top-left corner, so that
    // scene coordinates are screen coordinates (the mosaic samples the
    // screen where it paints).
    scene_->setSceneRect(0, 0, width(), height());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scene_->setBackgroundBrush(QBrush(QColor(255, 255, 255, 1)));
    setScene(scene_);
    connect(scene_, &CanvasScene::toolbarTopSignal, this, &CanvasWnd::toolbarTopSignal);
    connect(scene_, &CanvasScene::addItemSignal, this, &CanvasWnd::onAddItemSignal);
    connect(scene_, &CanvasScene::mouseTrought, this, &CanvasWnd::mouseTrought);

    undoStack_ = new QUndoStack(this);
    undoAction_ = undoStack_->createUndoAction(this, QStringLiteral("Undo"));
    undoAction_->setShortcuts(QKeySequence::Undo);
    redoAction_ = undoStack_->createRedoAction(this, QStringLiteral("Redo"));
    redoAction_->setShortcuts(QKeySequence::Redo);
    addAction(undoAction_);
    addAction(redoAction_);
    setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
}

CanvasWnd::~CanvasWnd()
{
    // The steps first: they let go of their items while the scene exists.
    delete undoStack_;
    undoStack_ = nullptr;
    setScene(nullptr);
    delete scene_;
}

void CanvasWnd::setMouseThrough(bool on)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
    // The window system lets the mouse through too, not only Qt's delivery.
    setWindowFlags(on ? kOverlayFlags | Qt::WindowTransparentForInput : kOverlayFlags);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CanvasWnd::setFallback()
{
    undoStack_->undo();
}

void CanvasWnd::setForward()
{
    undoStack_->redo();
}

void CanvasWnd::clearCanvas()
{
    undoStack_->clear();
    scene_->clearItems();
    viewport()->update();
}

void CanvasWnd::onAddItemSignal(BrushState, QGraphicsItem *item)
{
    undoStack_->push(new AddCommand(scene_, item));
}

void CanvasWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Z:
            setFallback();
            break;
        case Qt::Key_Y:
            setForward();
            break;
        case Qt::Key_Delete:
            clearCanvas();
            break;
        default:
            break;
        }
    }
    QGraphicsView::keyPressEvent(event);
}
