#pragma once

// The scene of the annotation overlay: the drawn items and the tools that
// make them from the left button's press, moves and release. Finished
// items are announced with addItemSignal; the view turns each into an undo
// step. Scene coordinates are the overlay's, which covers the first screen.
// GUI thread only.

#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>

#include <functional>
#include <unordered_map>
#include <vector>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsRectItem;

// The tool numbers; the scene starts with -1, no tool.
enum BrushState {
    BrushTool = 0,
    RectangleTool = 1,
    LineTool = 2,
    EllipseTool = 3,
    ArrowTool = 4,
    TextTool = 5,
    MosaicTool = 6,
    EraserTool = 7,
};

// One cell of the mosaic: 12 x 12 pixels of the screen grab in one colour.
struct RectAndColor {
    QRect rect;
    QColor color;
    bool drawn = false; // painted in the current stroke
};

// The editable text of the text tool.
class TextItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    enum { Type = UserType + 3 };

    TextItem();
    int type() const override { return Type; }

signals:
    void lostFocus(TextItem *item);
    void selectedChange(QGraphicsItem *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

class CanvasScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr int kMosaicCell = 12;

    CanvasScene();
    ~CanvasScene() override;

    // Pen colour of the items drawn from now on; the tool bar writes it.
    QColor penColor = Qt::red;

    void setBrushState(int tool) { tool_ = tool; }
    int brushState() const { return tool_; }
    void setLineWidth(int width) { lineWidth_ = width; }
    int lineWidth() const { return lineWidth_; }

    // The rectangle a drag from start to current spans, whole pixels, in
    // whichever direction the drag went.
    static QRectF dragRect(const QPointF &start, const QPointF &current);
    // The arrow from start towards current: its outline, built pointing
    // straight up or down from the start, and the rotation (degrees,
    // clockwise) about the start that turns it towards the cursor.
    struct ArrowShape {
        QPainterPath path;
        qreal rotation = 0;
    };
    static ArrowShape arrowShape(const QPointF &start, const QPointF &current);

    // Builds the mosaic cells from the screen grab.
    void calculateRectAndColor();
    const std::vector<RectAndColor> &mosaicCells() const { return mosaicCells_; }
    // Where the mosaic takes the screen from (the primary screen unless a
    // test sets a picture source).
    void setScreenGrabber(std::function<QImage()> grabber) { grabScreen_ = std::move(grabber); }

    // Deletes every item; nothing under construction or pending remains.
    void clearItems();

    // Undo steps hold on to their item: an item that left the scene is
    // freed once no step refers to it any more.
    void retainItem(QGraphicsItem *item);
    void releaseItem(QGraphicsItem *item);

signals:
    void addItemSignal(BrushState tool, QGraphicsItem *item);
    // At every press: the tool bar stays above the overlay.
    void toolbarTopSignal();
    // A right-button press: the overlay lets the mouse through again.
    void mouseTrought();

public slots:
    void onSetColor(const QString &name);
    void editorLostFocus(TextItem *item);
    void itemSelected(QGraphicsItem *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void createTextItem();
    void paintMosaic();
    void paintMosaicCell(RectAndColor &cell);
    void eraseUnderDrag();
    // An item left the scene: free it unless a step refers to it.
    void dropItem(QGraphicsItem *item);
    void forgetItem(const QGraphicsItem *item);
    void record(BrushState tool, QGraphicsItem *item);

    int tool_ = -1;
    QPointF currentPoint_;
    QPointF startPoint_;
    int lineWidth_ = 2;
    QPainterPath freehandPath_;
    QGraphicsPathItem *freehandItem_ = nullptr;
    QGraphicsPathItem *arrowItem_ = nullptr;
    QGraphicsLineItem *lineItem_ = nullptr;
    QGraphicsRectItem *rectItem_ = nullptr;
    QGraphicsEllipseItem *ellipseItem_ = nullptr;
    TextItem *textItem_ = nullptr;
    bool pressed_ = false;
    bool textArmed_ = true;
    QImage screenGrab_;
    std::vector<RectAndColor> mosaicCells_;
    int mosaicRows_ = 0;
    std::function<QImage()> grabScreen_;
    // Items an undo step refers to, with the number of steps.
    std::unordered_map<QGraphicsItem *, int> stepReferences_;
};
