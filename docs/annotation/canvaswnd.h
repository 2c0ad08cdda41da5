#pragma once

// The annotation overlay: a transparent, frameless, always-on-top view over
// the first screen that shows the drawing scene. It owns the scene and the
// undo stack (one step per drawn item). It starts letting the mouse through
// to the windows below; the tool bar switches it to drawing. Nothing of it
// is sent to the conference. GUI thread only.

#include "canvasscene.h"

#include <QGraphicsView>
#include <QPointF>
#include <QUndoCommand>

#include <memory>

class QAction;
class QUndoStack;

// The undo step that adds one drawn item. It never deletes its item while
// the scene holds it; an item out of the scene is freed with its last step.
class AddCommand : public QUndoCommand
{
public:
    AddCommand(CanvasScene *scene, QGraphicsItem *item);
    ~AddCommand() override;

    void undo() override;
    void redo() override;

private:
    QGraphicsItem *item_;
    CanvasScene *scene_;
    QPointF position_;
};

class CanvasWnd : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CanvasWnd(QGraphicsView *parent = nullptr);
    ~CanvasWnd() override;

    CanvasScene *scene() const { return scene_; }
    QUndoStack *undoStack() const { return undoStack_; }

    void setBrushState(BrushState tool) { scene_->setBrushState(tool); }
    void setLineWidth(int width) { scene_->setLineWidth(width); }
    void setFallback();
    void setForward();
    // Deletes every drawn item and the undo history.
    void clearCanvas();
    // Pass-through (the mouse reaches the windows below) or drawing.
    void setMouseThrough(bool on);

signals:
    void toolbarTopSignal();
    void mouseTrought();

public slots:
    void onAddItemSignal(BrushState tool, QGraphicsItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CanvasScene *scene_ = nullptr;
    QUndoStack *undoStack_ = nullptr;
    QAction *undoAction_ = nullptr;
    QAction *redoAction_ = nullptr;
};
