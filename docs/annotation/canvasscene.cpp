/*
 * Draws annotations on a scene: the press starts an item for the chosen tool, the moves shape it
 * and the release hands it out through addItemSignal. Mosaic cells are handed out as they are
 * painted, and the eraser takes items away without a signal. An item belongs to the scene while it
 * is in it; outside, the steps that called retainItem() keep it alive, and the last releaseItem()
 * frees it. Tool pointers such as rectItem_ name only the item in the making and are emptied when
 * it is recorded. Text takes two presses, one to open the editor and one to commit.
 */
#include "canvasscene.h"

#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QPen>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>

#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------
// TextItem

TextItem::TextItem()
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(QGraphicsItem::ItemIsSelectable);
}

void TextItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    setSelected(true);
    QGraphicsTextItem::mousePressEvent(event);
}

void TextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // A finished text becomes editable again.
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

void TextItem::focusOutEvent(QFocusEvent *event)
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The receiver may take the item out of the scene here, yet the base call below still needs
    // it; dropItem() therefore delays the deletion.
    emit lostFocus(this);
    QGraphicsTextItem::focusOutEvent(event);
}

QVariant TextItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemSelectedHasChanged)
        emit selectedChange(this);
    return value;
}

// ---------------------------------------------------------------------------
// CanvasScene

namespace {
// What the text tool puts into a new item, so that it can be clicked into.
const QString kBlankText = QStringLiteral(" ");

QImage grabPrimaryScreen()
{
    // Without a screen the image is null and the mosaic tool finds no cells.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0, 0, 0, -1, -1).toImage() : QImage();
}
} // namespace

CanvasScene::CanvasScene()
    : grabScreen_(grabPrimaryScreen)
{
}

CanvasScene::~CanvasScene()
{
    // Items out of the scene that steps still held are the steps' to free;
    // the view deletes its undo stack before the scene.
    forgetItem(nullptr);
}

QRectF CanvasScene::dragRect(const QPointF &start, const QPointF &current)
{
    // The size is cut to whole units and laid off from the exact start point: (10, 10) to (4.5,
    // 30.7) gives w = 5, h = 20 and a rectangle at (5, 10). Width and height are never negative.
    const qreal dx = current.x() - start.x();
    const qreal dy = current.y() - start.y();
    const int w = static_cast<int>(std::fabs(dx));
    const int h = static_cast<int>(std::fabs(dy));
    const qreal x = dx < 0 ? start.x() - w : start.x();
    const qreal y = dy < 0 ? start.y() - h : start.y();
    return QRectF(x, y, w, h);
}

CanvasScene::ArrowShape CanvasScene::arrowShape(const QPointF &start, const QPointF &current)
{
    const int sx = static_cast<int>(start.x());
    const int sy = static_cast<int>(start.y());
    const int cx = static_cast<int>(current.x());
    const int cy = static_cast<int>(current.y());
    // The foot of the head, three quarters of the way down (or up).
    const int m = sy + 3 * ((cy - sy) / 4);
    // Both branches give 0 to 180 degrees, with 90 for straight down or up. From (100, 100) to
    // (180, 180), m is 160, the angle 45 and the rotation -45, which turns the downward tip to the
    // lower right. To (180, 20), atan2(80, -80) is 135 and the rotation 45, applied to an arrow
    // that points up.
    const double angle = sy <= cy ? std::atan2(cy - sy, cx - sx) : std::atan2(sy - cy, sx - cx);
    const float degrees = static_cast<float>(std::fabs(angle * 57.29577951308232));

    ArrowShape arrow;
    // Built pointing down or up; a level drag keeps 0 (right) or 180 (left).
    arrow.rotation = (degrees == 0.0f || degrees == 180.0f) ? degrees : degrees - 90.0f;
    arrow.path.moveTo(start);
    arrow.path.lineTo(sx - 5, m);
    arrow.path.lineTo(sx - 12, m + 5);
    arrow.path.lineTo(sx, cy);
    arrow.path.lineTo(sx + 12, m + 5);
    arrow.path.lineTo(sx + 5, m);
    arrow.path.lineTo(sx, sy);
    return arrow;
}

void CanvasScene::calculateRectAndColor()
{
    mosaicCells_.clear();
    // Whole cells only: a strip at the right or bottom narrower than a cell gets none.
    const int columns = screenGrab_.width() / kMosaicCell;
    const int rows = screenGrab_.height() / kMosaicCell;
    mosaicRows_ = rows;
    if (columns <= 0 || rows <= 0)
        return;
    mosaicCells_.reserve(static_cast<std::size_t>(columns) * rows);
    for (int c = 0; c < columns; ++c) {
        // Column by column, so cell (c, r) has the index c * rows + r, on which paintMosaic()
        // relies: with 3 rows, column 2, row 1 is index 7.
        for (int r = 0; r < rows; ++r) {
            RectAndColor cell;
            cell.rect = QRect(QPoint(kMosaicCell * c, kMosaicCell * r),
                              QPoint(kMosaicCell * c + kMosaicCell - 1, kMosaicCell * r + kMosaicCell - 1));
            cell.color = QColor(screenGrab_.pixel(kMosaicCell * c + 6, kMosaicCell * r + 6));
            mosaicCells_.push_back(cell);
        }
    }
}

void CanvasScene::clearItems()
{
    // clear() deletes the items in the scene, so no tool pointer may still name one.
    freehandItem_ = nullptr;
    arrowItem_ = nullptr;
    lineItem_ = nullptr;
    rectItem_ = nullptr;
    ellipseItem_ = nullptr;
    textItem_ = nullptr;
    pressed_ = false;
    clear();
}

void CanvasScene::retainItem(QGraphicsItem *item)
{
    ++stepReferences_[item];
}

void CanvasScene::releaseItem(QGraphicsItem *item)
{
    auto found = stepReferences_.find(item);
    if (found == stepReferences_.end())
        return;
    if (--found->second > 0)
        return;
    // Erased first, since dropItem() spares an item that is still counted.
    stepReferences_.erase(found);
    // An item in the scene stays, as the scene owns it; one outside has no owner left.
    if (!item->scene())
        dropItem(item);
}

void CanvasScene::dropItem(QGraphicsItem *item)
{
    if (stepReferences_.count(item))
        return;
    forgetItem(item);
    if (item->type() == TextItem::Type)
        static_cast<TextItem *>(item)->deleteLater(); // it may be in its own handler
    else
        delete item;
}

void CanvasScene::forgetItem(const QGraphicsItem *item)
{
    // nullptr: forget them all.
    auto forget = [item](auto *&pointer) {
        if (!item || pointer == item)
            pointer = nullptr;
    };
    forget(freehandItem_);
    forget(arrowItem_);
    forget(lineItem_);
    forget(rectItem_);
    forget(ellipseItem_);
    forget(textItem_);
}

void CanvasScene::record(BrushState tool, QGraphicsItem *item)
{
    emit addItemSignal(tool, item);
}

void CanvasScene::onSetColor(const QString &name)
{
    // The first character is skipped: "#ff0000" has 6 digits and becomes opaque red, "#80ff0000"
    // has 8 and keeps 80 as its alpha. A name that is no hexadecimal number leaves the colour
    // unchanged.
    const QString digits = name.mid(1);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return;
    if (digits.size() == 8)
        penColor = QColor::fromRgba(value);
    else
        penColor = QColor::fromRgb(value | 0xff000000u);
}

void CanvasScene::editorLostFocus(TextItem *item)
{
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    if (item->toPlainText().isEmpty()) {
        removeItem(item);
        // dropItem() empties the pointer only for an item that no step holds, so it is done here
        // as well.
        if (textItem_ == item)
            textItem_ = nullptr; // a pending commit records nothing
        dropItem(item);
    }
}

void CanvasScene::itemSelected(QGraphicsItem *)
{
}

void CanvasScene::createTextItem()
{
    auto *item = new TextItem;
    item->setPos(startPoint_);
    item->setDefaultTextColor(penColor);
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
    item->setTextInteractionFlags(Qt::TextEditorInteraction);
    QFont font;
    font.setPixelSize(30);
    item->setFont(font);
    item->setPlainText(kBlankText);
    connect(item, &TextItem::lostFocus, this, &CanvasScene::editorLostFocus);
    connect(item, &TextItem::selectedChange, this, &CanvasScene::itemSelected);
    addItem(item);
    textItem_ = item;
    invalidate();
}

void CanvasScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    mosaicCells_.clear();
    emit toolbarTopSignal();
    if (event->button() == Qt::RightButton) {
        emit mouseTrought();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    pressed_ = true;
    startPoint_ = event->scenePos();
    // A new item replaces one that was made and never recorded.
    auto renew = [this](auto *&pointer, auto *fresh) {
        if (pointer && !pointer->scene())
            delete pointer;
        pointer = fresh;
    };
    switch (tool_) {
    case BrushTool:
        renew(freehandItem_, new QGraphicsPathItem);
        freehandPath_ = QPainterPath();
        freehandPath_.moveTo(startPoint_);
        break;
    case RectangleTool:
        renew(rectItem_, new QGraphicsRectItem);
        break;
    case LineTool:
        renew(lineItem_, new QGraphicsLineItem);
        break;
    case EllipseTool:
        renew(ellipseItem_, new QGraphicsEllipseItem);
        break;
    case ArrowTool:
        renew(arrowItem_, new QGraphicsPathItem);
        break;
    case TextTool:
        // Presses alternate: an armed one opens an editor and disarms, the next arms again, and
        // its release records the text unless it is still the blank. An editor left empty is gone
        // by then through editorLostFocus().
        if (textArmed_) {
            createTextItem();
            textArmed_ = false;
        } else {
            textArmed_ = true;
        }
        break;
    case MosaicTool:
        // Grabbed once per press; its pixel positions are taken as scene coordinates during the
        // drag.
        screenGrab_ = grabScreen_ ? grabScreen_() : QImage();
        calculateRectAndColor();
        break;
    default:
        break;
    }
    // A new text item takes this click and the keyboard focus.
    QGraphicsScene::mousePressEvent(event);
}

void CanvasScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!pressed_) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    currentPoint_ = event->scenePos();
    const QPen pen(QBrush(penColor), lineWidth_, Qt::SolidLine);
    // Adds the item with the first move, so a press alone leaves it out of the scene.
    auto show = [this](QGraphicsItem *item) {
        if (item->scene() != this)
            addItem(item);
    };
    // Rectangle and ellipse: the drag rectangle.
    auto spanDrag = [&](auto *item) {
        if (!item)
            return;
        item->setRect(dragRect(startPoint_, currentPoint_));
        item->setPen(pen);
        show(item);
    };
    switch (tool_) {
    case BrushTool:
        if (freehandItem_) {
            // Each segment ends at the previous move, the first at the press.
            freehandPath_.lineTo(startPoint_);
            freehandItem_->setPen(pen);
            freehandItem_->setPath(freehandPath_);
            show(freehandItem_);
            // Among the tools only the brush moves the start along. A press at A with moves to B
            // and C has drawn A to B so far; the next move adds C.
            startPoint_ = currentPoint_;
        }
        break;
    case RectangleTool:
        spanDrag(rectItem_);
        break;
    case LineTool:
        if (lineItem_) {
            lineItem_->setLine(QLineF(startPoint_, currentPoint_));
            lineItem_->setPen(pen);
            show(lineItem_);
        }
        break;
    case EllipseTool:
        spanDrag(ellipseItem_);
        break;
    case ArrowTool:
        if (arrowItem_) {
            const ArrowShape arrow = arrowShape(startPoint_, currentPoint_);
            arrowItem_->setBrush(QBrush(penColor));
            arrowItem_->setPath(arrow.path);
            arrowItem_->setPen(pen);
            // The arrow turns about its tail, cut to whole units like the head in arrowShape();
            // another origin would swing it away from the press point.
            arrowItem_->setTransformOriginPoint(static_cast<int>(startPoint_.x()), static_cast<int>(startPoint_.y()));
            arrowItem_->setRotation(arrow.rotation);
            show(arrowItem_);
        }
        break;
    case MosaicTool:
        paintMosaic();
        break;
    case EraserTool:
        eraseUnderDrag();
        break;
    default:
        break;
    }
    invalidate();
    QGraphicsScene::mouseMoveEvent(event);
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    pressed_ = false;
    // Each item is recorded once, by the release of the press that made it.
    auto recordOnce = [this](BrushState tool, auto *&pointer) {
        if (!pointer)
            return;
        // The pointer is emptied before the signal goes out, so a second release finds nothing to
        // record. After a click without a move the item goes out too, not yet in the scene.
        QGraphicsItem *item = pointer;
        pointer = nullptr;
        record(tool, item);
    };
    switch (tool_) {
    case BrushTool:
        recordOnce(BrushTool, freehandItem_);
        break;
    case RectangleTool:
        recordOnce(RectangleTool, rectItem_);
        break;
    case LineTool:
        recordOnce(LineTool, lineItem_);
        break;
    case EllipseTool:
        recordOnce(EllipseTool, ellipseItem_);
        break;
    case ArrowTool:
        recordOnce(ArrowTool, arrowItem_);
        break;
    case TextTool:
        if (textArmed_ && textItem_ && textItem_->toPlainText() != kBlankText)
            recordOnce(TextTool, textItem_);
        break;
    default:
        break;
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void CanvasScene::paintMosaic()
{
    if (mosaicCells_.empty() || mosaicRows_ <= 0)
        return;
    const QPoint p(static_cast<int>(currentPoint_.x()), static_cast<int>(currentPoint_.y()));
    if (p.x() < 0 || p.y() < 0)
        return;
    const int columns = static_cast<int>(mosaicCells_.size()) / mosaicRows_;
    const int column = p.x() / kMosaicCell;
    const int row = p.y() / kMosaicCell;
    if (column >= columns || row >= mosaicRows_)
        return;
    RectAndColor &hit = mosaicCells_[static_cast<std::size_t>(column) * mosaicRows_ + row];
    // Only strictly inside: a point on the cell's outer pixels does not count.
    if (!hit.rect.contains(p, true) || hit.drawn)
        return;
    // Along one row, a hit in column 5 paints columns 4 to 6, a hit in column 6 then returns above
    // as already drawn, and one in column 7 adds 7 and 8. In the corner cell (0, 0) only three
    // neighbours can exist.
    paintMosaicCell(hit);
    // Then its eight neighbours, in the order of the cell list.
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            if (c < 0 || r < 0 || c >= columns || r >= mosaicRows_ || (c == column && r == row))
                continue;
            RectAndColor &cell = mosaicCells_[static_cast<std::size_t>(c) * mosaicRows_ + r];
            if (!cell.drawn)
                paintMosaicCell(cell);
        }
    }
}

void CanvasScene::paintMosaicCell(RectAndColor &cell)
{
    // The mark lasts until the next press, so no cell is painted twice in one drag.
    cell.drawn = true;
    auto *item = new QGraphicsRectItem(QRectF(cell.rect.x(), cell.rect.y(), cell.rect.width(), cell.rect.height()));
    item->setBrush(QBrush(cell.color));
    item->setPen(QPen(QBrush(cell.color), 1));
    addItem(item);
    // Each cell is recorded alone, so one hit can send up to nine signals.
    record(MosaicTool, item);
}

void CanvasScene::eraseUnderDrag()
{
    // The area runs from the press to the pointer, as the eraser does not move the start, so items
    // touching the whole drag rectangle go. The list is a copy that the removals below do not
    // change.
    const QList<QGraphicsItem *> hit =
        items(dragRect(startPoint_, currentPoint_), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem *item : hit) {
        // Erasing is no step: the item's own step keeps it for a redo.
        removeItem(item);
        dropItem(item);
    }
    update();
}
