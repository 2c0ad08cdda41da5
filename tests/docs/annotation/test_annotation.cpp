// The annotation overlay under Qt offscreen: scene events sent directly to
// the scene, the undo steps they make, and the overlay's keys.
#include "canvaswnd.h"

#include "waitfor.h"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Fixture that gives each test a new canvas and so an empty undo stack. Events are built by hand
// and sent straight to the scene, with no view in between, so a test needs a visible window only
// when keys matter, and calls activate() then.
class Annotation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas_ = std::make_unique<CanvasWnd>();
        scene_ = canvas_->scene();
    }

    // sendEvent() returns only after the scene has handled the event, so a test can check items
    // and steps on the very next line without waiting.
    void send(QEvent::Type type, const QPointF &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setScreenPos(at.toPoint());
        // Set to the event's own point each time: in a move or release this is the current
        // position, not where the drag began. Code that takes a drag's start from here would see a
        // drag of zero length.
        event.setButtonDownScenePos(button, at);
        // As Qt reports it: a move is caused by no button but has one held, while a release names
        // its button and no longer holds it.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
        QApplication::sendEvent(scene_, &event);
    }
    void press(const QPointF &at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::GraphicsSceneMousePress, at, button);
    }
    void move(const QPointF &at) { send(QEvent::GraphicsSceneMouseMove, at); }
    void release(const QPointF &at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::GraphicsSceneMouseRelease, at, button);
    }
    void drag(const QPointF &from, const QPointF &to)
    {
        press(from);
        move(to);
        release(to);
    }
    // count() includes steps that were undone but can still be redone, so it does not fall after
    // an undo; index() does.
    int steps() const { return canvas_->undoStack()->count(); }
    // The overlay as the active window, so that its keys and shortcuts reach it.
    void activate()
    {
        canvas_->setMouseThrough(false);
        canvas_->show();
        canvas_->activateWindow();
        // An ASSERT needs a function returning void, which is why this helper reports nothing to
        // its caller. A failure leaves the helper only, and the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(canvas_.get()));
    }

    std::unique_ptr<CanvasWnd> canvas_;
    // Borrowed from canvas_ in SetUp() and not deleted here; use it only while canvas_ lives.
    CanvasScene *scene_ = nullptr;
};

TEST_F(Annotation, ShapesFollowTheDragInEveryDirection)
{
    struct Case {
        QPointF from, to;
        QRectF rect;
    };
    // The expected rectangle takes each extent cut to a whole number and sets it off from the
    // press point. In the first row the extents are 59.3 and 39.8, cut to 59 and 39, so the corner
    // is at 100 - 59 = 41 and 100 - 39 = 61. Rounding the cursor position instead would give 60
    // for y.
    const Case cases[] = {
        {{100, 100}, {40.7, 60.2}, {41, 61, 59, 39}},
        {{100, 100}, {50, 130}, {50, 100, 50, 30}},
        {{100, 100}, {180, 150}, {100, 100, 80, 50}},
        {{100, 100}, {130, 40}, {100, 40, 30, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        scene_->setBrushState(RectangleTool);
        drag(c.from, c.to);
        scene_->setBrushState(EllipseTool);
        drag(c.from, c.to);
        scene_->setBrushState(LineTool);
        drag(c.from, c.to);
        // Items pile up from case to case. Ascending order puts the newest last, so the final
        // three are this case's rectangle, ellipse and line, in the order they were drawn.
        const QList<QGraphicsItem *> items = scene_->items(Qt::AscendingOrder);
        ASSERT_GE(items.size(), 3);
        auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(items.at(items.size() - 3));
        auto *ellipse = qgraphicsitem_cast<QGraphicsEllipseItem *>(items.at(items.size() - 2));
        auto *line = qgraphicsitem_cast<QGraphicsLineItem *>(items.at(items.size() - 1));
        // The cast gives null for an item of another type, so this checks the kind and the order
        // of the three before they are used.
        ASSERT_TRUE(rect && ellipse && line);
        EXPECT_EQ(rect->rect(), c.rect);
        EXPECT_EQ(ellipse->rect(), c.rect);
        EXPECT_EQ(line->line(), QLineF(c.from, c.to)); // exact, not truncated
        EXPECT_EQ(rect->pen().color(), QColor(Qt::red));
        EXPECT_EQ(rect->pen().width(), 2);
    }
    // Four cases with three tools each, one step per drag.
    EXPECT_EQ(steps(), 12);
}

TEST_F(Annotation, FreehandStrokeEndsAtThePreviousMove)
{
    scene_->setBrushState(BrushTool);
    scene_->setLineWidth(6);
    press({10, 10});
    move({20, 20});
    move({30, 25});
    // The stroke lags one event behind: this move draws up to (30, 25), the position before it.
    // Its own point (40, 27) would need one more move, and the release does not add it.
    move({40, 27});
    release({40, 27});
    ASSERT_EQ(steps(), 1);
    // items() lists the topmost item first, and value(0) gives null on an empty scene where at(0)
    // would stop the program.
    auto *stroke = qgraphicsitem_cast<QGraphicsPathItem *>(scene_->items().value(0));
    ASSERT_NE(stroke, nullptr);
    const QPainterPath path = stroke->path();
    // The first segment reaches the press point itself (nothing to add to
    // the path there); the last ends at the move before the release.
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(10, 10));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(20, 20));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(30, 25));
    EXPECT_EQ(stroke->pen().width(), 6);
}

// Press and release with no move between them still leave a step and an item for each of these
// five tools. The count matters because every such click costs the user one undo.
TEST_F(Annotation, ClickWithoutDragRecordsOneEmptyItemPerShapeTool)
{
    for (BrushState tool : {BrushTool, RectangleTool, LineTool, EllipseTool, ArrowTool}) {
        scene_->setBrushState(tool);
        press({50, 50});
        release({50, 50});
    }
    EXPECT_EQ(steps(), 5);
    EXPECT_EQ(scene_->items().size(), 5);
    // A release without its own press (the right click that lets the mouse
    // through) records nothing more.
    release({50, 50}, Qt::RightButton);
    EXPECT_EQ(steps(), 5);
}

// Depends on the state a new scene starts in: no tool is chosen before the drag.
TEST_F(Annotation, NoToolDrawsNothing)
{
    drag({10, 10}, {100, 100});
    EXPECT_TRUE(scene_->items().isEmpty());
    EXPECT_EQ(steps(), 0);
}

// The outline is built upright, as long as the vertical distance, and then turned about the press
// point. For (200, 100) to (300, 200) it runs down to (200, 200) and is turned by -45 degrees, so
// the tip lies 100 pixels from the start and not at the cursor, which is 141 away. In each row the
// barbs are 5 lower on the screen than the neck: 175 and 180 downwards, 125 and 130 upwards.
TEST_F(Annotation, ArrowGeometry)
{
    struct Case {
        QPointF from, to;
        QList<QPointF> outline;
        qreal rotation;
    };
    const Case cases[] = {
        {{200, 100}, {200, 200}, {{200, 100}, {195, 175}, {188, 180}, {200, 200}, {212, 180}, {205, 175}, {200, 100}}, 0},
        {{200, 200}, {200, 100}, {{200, 200}, {195, 125}, {188, 130}, {200, 100}, {212, 130}, {205, 125}, {200, 200}}, 0},
        // 100 px long (the vertical distance), turned towards the cursor.
        {{200, 100}, {300, 200}, {{200, 100}, {195, 175}, {188, 180}, {200, 200}, {212, 180}, {205, 175}, {200, 100}}, -45},
        {{200, 200}, {300, 100}, {{200, 200}, {195, 125}, {188, 130}, {200, 100}, {212, 130}, {205, 125}, {200, 200}}, 45},
        // Level drags: only the head's outline at the start.
        {{200, 100}, {300, 100}, {{200, 100}, {195, 100}, {188, 105}, {200, 100}, {212, 105}, {205, 100}, {200, 100}}, 0},
        {{200, 100}, {100, 100}, {{200, 100}, {195, 100}, {188, 105}, {200, 100}, {212, 105}, {205, 100}, {200, 100}}, 180},
    };
    scene_->setBrushState(ArrowTool);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        drag(c.from, c.to);
        auto *arrow = qgraphicsitem_cast<QGraphicsPathItem *>(scene_->items(Qt::AscendingOrder).last());
        ASSERT_NE(arrow, nullptr);
        // Collected in the item's own coordinates, before the rotation, which is why the slanted
        // cases list the same points as the upright ones.
        QList<QPointF> outline;
        for (int i = 0; i < arrow->path().elementCount(); ++i)
            outline << QPointF(arrow->path().elementAt(i));
        EXPECT_EQ(outline, c.outline);
        EXPECT_DOUBLE_EQ(arrow->rotation(), c.rotation);
        EXPECT_EQ(arrow->transformOriginPoint(), c.from);
        EXPECT_EQ(arrow->brush().color(), QColor(Qt::red));
    }
}

// A 1920x1080 picture whose every pixel tells where it is.
QImage positionPicture()
{
    // Red and green hold x and y modulo 256, and blue holds the two quotients, y's staying below
    // 16. Pixel (1000, 500) becomes red 232, green 244 and blue 3 * 16 + 1 = 49. No two pixels
    // share a colour, so a cell coloured from the wrong place fails the comparison.
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    return picture;
}

TEST_F(Annotation, MosaicPaintsTheCellUnderTheCursorAndItsNeighbours)
{
    const QImage picture = positionPicture();
    scene_->setScreenGrabber([picture] { return picture; });
    scene_->setBrushState(MosaicTool);
    press({30, 30});
    // The grid is there after the press alone. Cells are 12 pixels square: 1920 / 12 = 160 columns
    // and 1080 / 12 = 90 rows.
    EXPECT_EQ(scene_->mosaicCells().size(), 160u * 90u);
    move({30, 30});
    // Each painted cell is a step of its own: the one under the cursor and the eight around it.
    ASSERT_EQ(steps(), 9);
    auto *centre = qgraphicsitem_cast<QGraphicsRectItem *>(scene_->itemAt(QPointF(30, 30), QTransform()));
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->rect(), QRectF(24, 24, 12, 12));
    // (30, 30) is the middle of the cell from 24 to 36, and the pixel there gives the whole cell
    // its colour. The neighbours below are probed at their middles too.
    EXPECT_EQ(centre->brush().color(), QColor(picture.pixel(30, 30)));
    EXPECT_EQ(centre->pen().width(), 1);
    for (const QPointF &neighbour : {QPointF(18, 18), QPointF(42, 18), QPointF(18, 42), QPointF(42, 42)}) {
        auto *cell = qgraphicsitem_cast<QGraphicsRectItem *>(scene_->itemAt(neighbour, QTransform()));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->brush().color(), QColor(picture.pixel(neighbour.toPoint())));
    }
    // Inside a painted cell: nothing more.
    move({28, 28});
    EXPECT_EQ(steps(), 9);
    release({28, 28});

    // x = 36 is 3 * 12, a border, so no cell is hit. (6, 6) lies in the first cell, which has only
    // three neighbours, and (1914, 1074) in the last, column 159 and row 89. (1000, 500) falls in
    // column 83, row 41, with all eight around it.
    struct Case {
        QPointF at;
        int cells;
    };
    // On a cell's border nothing; in the corner four; at the far corner four.
    const Case cases[] = {{{36, 30}, 0}, {{6, 6}, 4}, {{1914, 1074}, 4}, {{1000, 500}, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        // Earlier cases stay on the stack, so only the difference belongs to this one.
        const int before = steps();
        press(c.at); // every press starts the cells afresh
        move(c.at);
        release(c.at);
        EXPECT_EQ(steps() - before, c.cells);
    }
}

// Eleven pixels are less than one 12-pixel cell, so there are no columns, whatever the height. The
// drag must cope with an empty grid.
TEST_F(Annotation, MosaicOfATinyGrabPaintsNothing)
{
    scene_->setScreenGrabber([] { return QImage(11, 400, QImage::Format_RGB32); });
    scene_->setBrushState(MosaicTool);
    drag({5, 5}, {6, 6});
    EXPECT_TRUE(scene_->mosaicCells().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(Annotation, TextIsTypedAndRecordedByTheNextClick)
{
    activate();
    scene_->setBrushState(TextTool);
    press({300, 300});
    release({300, 300});
    auto *text = qgraphicsitem_cast<TextItem *>(scene_->focusItem());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->pos(), QPointF(300, 300));
    EXPECT_EQ(text->font().pixelSize(), 30);
    EXPECT_EQ(text->defaultTextColor(), QColor(Qt::red));
    // The keys go to the window, which hands them to the scene's focus item; without activate()
    // they might not arrive.
    QTest::keyClicks(canvas_.get(), QStringLiteral("ab"));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("ab")));
    EXPECT_EQ(steps(), 0);
    // The next click elsewhere records it; Ctrl+Z takes it away.
    press({800, 800});
    release({800, 800});
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
    QTest::keyClick(canvas_.get(), Qt::Key_Z, Qt::ControlModifier);
    // The undone step stays on the stack for a redo, so index() is checked here and not the count.
    EXPECT_EQ(canvas_->undoStack()->index(), 0);
    // The item has left the scene but is still alive, since its step remains on the stack; that is
    // what makes this pointer usable.
    EXPECT_EQ(text->scene(), nullptr);
}

// Clicks with the text tool alternate: one starts an item, the next only ends it. So the click at
// (600, 600) adds no second item, and the one at (300, 300) starts a new one.
TEST_F(Annotation, BlankTextIsNotRecordedAndEmptiedTextLeaves)
{
    activate();
    scene_->setBrushState(TextTool);
    // A click, no typing, a second click: nothing recorded, the blank stays.
    press({100, 100});
    release({100, 100});
    press({600, 600});
    release({600, 600});
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(scene_->items().size(), 1);

    // Every character deleted, then a click elsewhere: the item is gone.
    press({300, 300});
    release({300, 300});
    auto *text = qgraphicsitem_cast<TextItem *>(scene_->focusItem());
    ASSERT_NE(text, nullptr);
    // End puts the cursor behind the last character, so that Backspace has something to remove.
    QTest::keyClick(canvas_.get(), Qt::Key_End);
    QTest::keyClick(canvas_.get(), Qt::Key_Backspace);
    ASSERT_TRUE(text->toPlainText().isEmpty());
    QPointer<TextItem> watched(text);
    press({900, 900});
    release({900, 900});
    EXPECT_EQ(steps(), 0);
    // The one left is the blank from the first half of the test.
    EXPECT_EQ(scene_->items().size(), 1);
    EXPECT_TRUE(waitFor([&] { return watched.isNull(); }, 2s)); // freed: no step refers to it
}

// The eraser takes the item off the scene without a step, so the step that added it is still on
// the stack and keeps it alive. Undoing that step must accept an item already gone, and redoing it
// brings the item back.
TEST_F(Annotation, ErasedItemStaysAwayWhenItsAdditionIsUndone)
{
    scene_->setBrushState(RectangleTool);
    drag({100, 100}, {200, 200});
    QGraphicsItem *rect = scene_->items().value(0);
    ASSERT_NE(rect, nullptr);
    scene_->setBrushState(EraserTool);
    drag({90, 90}, {110, 110});
    EXPECT_EQ(rect->scene(), nullptr);
    EXPECT_EQ(steps(), 1); // erasing is no step
    canvas_->setFallback();
    EXPECT_EQ(rect->scene(), nullptr);
    canvas_->setForward();
    EXPECT_EQ(rect->scene(), scene_);
    EXPECT_EQ(rect->pos(), QPointF(0, 0));
}

TEST_F(Annotation, KeysUndoRedoAndClear)
{
    activate();
    scene_->setBrushState(LineTool);
    drag({10, 10}, {50, 50});
    drag({60, 60}, {90, 90});
    ASSERT_EQ(scene_->items().size(), 2);
    QTest::keyClick(canvas_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scene_->items().size(), 1); // one step, not two
    QTest::keyClick(canvas_.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(scene_->items().size(), 2);
    // Clearing empties the history as well as the scene: the count itself drops to 0, so the
    // Ctrl+Z that follows has nothing to bring back.
    QTest::keyClick(canvas_.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(scene_->items().isEmpty());
    EXPECT_EQ(steps(), 0);
    QTest::keyClick(canvas_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(scene_->items().isEmpty());
    // Nothing under construction survives the clearing.
    release({0, 0});
    EXPECT_EQ(steps(), 0);
}

TEST_F(Annotation, RightPressLetsTheMouseThroughAndPressesRaiseTheBar)
{
    QSignalSpy through(canvas_.get(), &CanvasWnd::mouseTrought);
    QSignalSpy raise(canvas_.get(), &CanvasWnd::toolbarTopSignal);
    // A drawing tool is chosen on purpose, so that the empty scene below shows that the right
    // button does not draw.
    scene_->setBrushState(RectangleTool);
    press({10, 10}, Qt::RightButton);
    release({10, 10}, Qt::RightButton);
    EXPECT_EQ(through.count(), 1);
    EXPECT_EQ(raise.count(), 1);
    EXPECT_TRUE(scene_->items().isEmpty());
}

TEST_F(Annotation, ColourNames)
{
    scene_->onSetColor(QStringLiteral("#00ff00"));
    EXPECT_EQ(scene_->penColor, QColor(0, 255, 0, 255));
    // With eight digits Qt reads the alpha first: 80 is alpha 128, then red 00, green 00, blue ff.
    // Six digits mean fully opaque.
    scene_->onSetColor(QStringLiteral("#800000ff"));
    EXPECT_EQ(scene_->penColor, QColor(0, 0, 255, 128));
}

} // namespace
