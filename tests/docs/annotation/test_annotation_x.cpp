// The annotation tool bar and the screenshot selector on an X server of the
// test's own with a 1920x1080 desktop, opened from the meeting window; and
// a picture of an annotated screen. Skipped where Xvfb is not installed.
#include "AutoHideWidget.h"
#include "canvaswnd.h"
#include "mainwindow.h"
#include "privatexserver.h"
#include "screenshots.h"
#include "screenwindow.h"
#include "toolbarwnd.h"
#include "zembrica.h"
#include "customevents.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Built before main() runs, so the display exists before any test starts. The screen size is part
// of the tests: the positions expected below are worked out from 1920x1080.
const PrivateXServer xserver({"1920x1080x24"});

// The tests reach the bar through the meeting window, press its buttons by object name and send
// mouse events directly to the widget or scene concerned. Those events are handled at once; what
// moves or appears later is polled with a time limit.
class AnnotationScreen : public ScreenWindowTest
{
protected:
    // Gives null when the window has made no bar, so callers check the result first. A bar that is
    // not visible within two seconds is still returned.
    ToolbarWnd *openBar()
    {
        window_->OpenDrawScreen();
        ToolbarWnd *bar = window_->annotationToolBar();
        if (bar)
            waitFor([bar] { return bar->isVisible(); }, 2s);
        return bar;
    }
    static void click(ToolbarWnd *bar, const char *name)
    {
        // Looked up by object name, so renaming a button breaks the tests at run time and not when
        // they are built. The name is added to the failure message because many tests share this
        // helper.
        QAbstractButton *button = bar->button(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // The bar slides to its place, so its geometry is polled for up to two seconds. The result is
    // returned and not asserted, which lets the failure show at the caller's line.
    static bool settlesAt(QWidget *widget, const QRect &geometry)
    {
        return waitFor([&] { return widget->geometry() == geometry; }, 2s);
    }
    static void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButton button)
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // One press, a single move and a release, in the selector's own coordinates. As it covers the
    // desktop from (0, 0), these equal screen coordinates.
    static void dragBand(ScreenShots *shots, const QPoint &from, const QPoint &to)
    {
        sendMouse(shots, QEvent::MouseButtonPress, from, Qt::LeftButton);
        QMouseEvent moveEvent(QEvent::MouseMove, to, shots->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(shots, &moveEvent);
        sendMouse(shots, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    }
    // Goes past the view and the window system, so a point is drawn at even where the tool bar
    // lies over the canvas.
    static void sendScene(CanvasScene *scene, QEvent::Type type, const QPointF &at)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setScreenPos(at.toPoint());
        event.setButtonDownScenePos(Qt::LeftButton, at);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(scene, &event);
    }
    // The first point is the press, each further one a move, and the last is also the release:
    // five points make one press, four moves and one release. The list must not be empty. Clicking
    // the button first also turns drawing on.
    static void drawWith(ToolbarWnd *bar, const char *button, const QList<QPointF> &points)
    {
        click(bar, button);
        CanvasScene *scene = bar->canvas()->scene();
        sendScene(scene, QEvent::GraphicsSceneMousePress, points.first());
        for (const QPointF &point : points.mid(1))
            sendScene(scene, QEvent::GraphicsSceneMouseMove, point);
        sendScene(scene, QEvent::GraphicsSceneMouseRelease, points.last());
    }
    static QString lastNotice()
    {
        // Two spaces separate the fields of a notice line; this takes the first. A message that
        // itself held two spaces would be cut there.
        return zembrica->lastNoticeLine().section(QStringLiteral("  "), 0, 0);
    }
};

TEST_F(AnnotationScreen, BarOpensAtTheRightEdgeAndSlidesToAStrip)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    // The bar's size is read and not written down, as it can vary with font and style. Only the
    // anchor is fixed: the right edge at 1920 and the bottom at 930.
    const int w = bar->width();
    const int h = bar->height();
    EXPECT_EQ(bar->geometry(), QRect(1920 - w, 930 - h, w, h));
    // Masked before comparing, so these flags must all be set while others may be present.
    EXPECT_EQ(bar->windowFlags() & (Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(bar->canvas()->isVisible());
    EXPECT_TRUE(bar->canvas()->testAttribute(Qt::WA_TransparentForMouseEvents)); // starts letting the mouse through
    EXPECT_EQ(bar->canvas()->geometry(), QRect(0, 0, 1920, 1080));
    // The one check eight seconds after it was built slides it out right.
    auto *timer = bar->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 8000);
    // Called directly to spare the test the eight seconds. The hidden bar starts at x = 1914,
    // which leaves a strip of 6 pixels on the screen.
    bar->on_Timer(); // what its timeout runs
    EXPECT_TRUE(settlesAt(bar, QRect(1914, 930 - h, w, h)));
    // A made-up Enter event, so the result does not depend on where the pointer really is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(settlesAt(bar, QRect(1920 - w, 930 - h, w, h)));
    // A second command places the same bar again.
    bar->move(500, 500);
    window_->OpenDrawScreen();
    EXPECT_EQ(window_->annotationToolBar(), bar);
    EXPECT_EQ(bar->pos(), QPoint(1920 - w, 930 - h));
}

TEST_F(AnnotationScreen, BarHidesAtTheEdgeItIsLeftAt)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    const int w = bar->width();
    const int h = bar->height();
    struct Case {
        QPoint at;
        int edge;
        QRect hidden, shown;
    };
    // Hidden, the bar keeps 6 pixels on the screen: at the left x is 6 - w, at the top y is 6 - h,
    // at the right x is 1914. One pixel from the edge still counts as being there, and coming back
    // puts the bar flush: from x = 1 it is shown at 0. The other coordinate is left as it was, and
    // away from the edges nothing moves.
    const Case cases[] = {
        {{1, 500}, ToolbarWnd::LeftEdge, {6 - w, 500, w, h}, {0, 500, w, h}},
        {{500, 0}, ToolbarWnd::TopEdge, {500, 6 - h, w, h}, {500, 0, w, h}},
        {{1, 1}, ToolbarWnd::LeftEdge, {6 - w, 1, w, h}, {0, 1, w, h}}, // left is tested first
        {{1920 - w, 300}, ToolbarWnd::RightEdge, {1914, 300, w, h}, {1920 - w, 300, w, h}},
        {{700, 500}, ToolbarWnd::NoEdge, {700, 500, w, h}, {700, 500, w, h}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        bar->move(c.at);
        // Leaving the bar is what picks the edge. edge() is therefore right at once, while the
        // geometry takes until the slide has ended.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bar, &leave);
        EXPECT_EQ(bar->edge(), c.edge);
        EXPECT_TRUE(settlesAt(bar, c.hidden));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(bar, &enter);
        EXPECT_TRUE(settlesAt(bar, c.shown));
    }
}

TEST_F(AnnotationScreen, BarIsDraggedWithTheLeftButton)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    bar->move(800, 400);
    // The press must find the bar at a known place, since the drag is measured from there.
    ASSERT_TRUE(waitFor([bar] { return bar->pos() == QPoint(800, 400); }, 2s));
    const QPoint grip(bar->width() - 150, 3); // beside the buttons
    // Takes the wanted top left corner of the bar and adds the grip to get the cursor position. A
    // move to (700, 300) thus expects the bar exactly there, with the cursor still over the same
    // spot of it.
    auto send = [bar, grip](QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, grip, global + grip, button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, {800, 400}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {700, 300}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(bar->pos(), QPoint(700, 300));
    send(QEvent::MouseButtonRelease, {700, 300}, Qt::LeftButton, Qt::NoButton);
    // No button is held any more, so this move must leave the bar where it was dropped.
    send(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(bar->pos(), QPoint(700, 300));
}

TEST_F(AnnotationScreen, ButtonsSwitchDrawingAndKeepOneOverrideCursor)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    // The override cursors form one stack for the whole application; one left over from an earlier
    // test would spoil the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Three clicks on tools that show a cursor. If each pushed one of its own, the single pop on
    // changing to the rectangle would leave two behind.
    click(bar, "toolButton_brush");
    click(bar, "toolButton_brush");
    click(bar, "toolButton_earse");
    EXPECT_TRUE(bar->isDrawing());
    EXPECT_FALSE(bar->canvas()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bar->canvas()->scene()->brushState(), EraserTool);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    click(bar, "toolButton_rect");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // one pop takes the bar's cursor away
    EXPECT_EQ(bar->canvas()->scene()->brushState(), RectangleTool);
    // Somebody else's cursor is left alone.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    click(bar, "toolButton_round");
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Takes away the test's own wait cursor, so that the stack is empty again.
    QGuiApplication::restoreOverrideCursor();

    click(bar, "toolButton_enable");
    EXPECT_FALSE(bar->isDrawing());
    EXPECT_TRUE(bar->canvas()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(waitFor([bar] { return bar->canvas()->isVisible(); }, 2s));

    // Line width 6 from the menu, for what is drawn next.
    QAction *six = bar->lineWidthMenu()->actions().value(3);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->data().toInt(), 6);
    six->trigger();
    EXPECT_EQ(bar->canvas()->scene()->lineWidth(), 6);
}

TEST_F(AnnotationScreen, ColourChosenWhileLettingTheMouseThroughTurnsDrawingOn)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    // Starts as true, so the check for false also proves that the chooser was called at all.
    bool drawingWhileOpen = true;
    bar->setColorChooser([&] {
        drawingWhileOpen = bar->isDrawing();
        return QColor(0, 128, 255, 200);
    });
    click(bar, "pushButton_select_color");
    EXPECT_FALSE(drawingWhileOpen);
    EXPECT_TRUE(bar->isDrawing());
    EXPECT_EQ(bar->canvas()->scene()->penColor, QColor(0, 128, 255, 200));
    // The button shows the colour without its alpha: 0, 128, 255 is 0080ff, and the 200 appears
    // only in the pen.
    EXPECT_EQ(bar->button(QStringLiteral("pushButton_select_color"))->styleSheet(), QStringLiteral("background:#0080ff"));
    // Cancelled: the colour stays, drawing is on.
    bar->setColorChooser([] { return QColor(); });
    // Drawing is on from the first half; this turns it off again, so that the check below tells
    // what the colour button did. An invalid colour is what Qt's own colour dialog returns on
    // cancel.
    click(bar, "toolButton_enable");
    click(bar, "pushButton_select_color");
    EXPECT_TRUE(bar->isDrawing());
    EXPECT_EQ(bar->canvas()->scene()->penColor, QColor(0, 128, 255, 200));
}

TEST_F(AnnotationScreen, ClosingEndsTheAnnotationAndTheNextOneStartsEmpty)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    drawWith(bar, "toolButton_rect", {{100, 100}, {300, 200}});
    ASSERT_EQ(bar->canvas()->scene()->items().size(), 1);
    // These clear themselves when the objects die, which a plain pointer could not show.
    QPointer<ToolbarWnd> old(bar);
    QPointer<CanvasWnd> oldCanvas(bar->canvas());
    click(bar, "toolButton_close");
    // The window forgets the bar at once, although the object itself lives until its deferred
    // deletion is carried out.
    EXPECT_EQ(window_->annotationToolBar(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Freed as deferred deletions (the test runs outside the event loop).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(oldCanvas.isNull());
    ToolbarWnd *next = openBar();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->canvas()->scene()->items().isEmpty());
    EXPECT_EQ(next->canvas()->undoStack()->count(), 0);

    // The screen-sharing bar going ends the annotation too.
    zembrica->postToMainWindow(ZEvent::OwnScreenShared);
    // The event is only posted, so the sharing bar appears once the event loop has run.
    ASSERT_TRUE(waitFor([this] { return window_->screenShareBar() != nullptr; }, 2s));
    window_->screenShareBar()->CloseWidget();
    EXPECT_EQ(window_->annotationToolBar(), nullptr);
}

TEST_F(AnnotationScreen, ScreenshotIsSavedAsJpegAndCopied)
{
    const QString documents = folders_.filePath(QStringLiteral("home/Documents"));
    // Set before the shot is taken, so that the pictures land in the test's own folder and can be
    // counted there.
    AppPaths::setDocumentsFolder(documents);
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    click(bar, "pushButton_screenshots");
    ScreenShots *shots = bar->screenShots();
    ASSERT_NE(shots, nullptr);
    ASSERT_TRUE(waitFor([shots] { return shots->isVisible(); }, 2s));
    EXPECT_EQ(shots->geometry(), QRect(0, 0, 1920, 1080));
    // Built from two corners, and QRect counts both as inside: this band is 1918 by 1078 pixels.
    EXPECT_EQ(shots->band(), QRect(QPoint(0, 0), QPoint(1917, 1077)));

    struct Case {
        QPoint from, to;
        QRect band, cancel, ok;
    };
    // Below the band the buttons stand 2 pixels down and end 2 pixels past its right side: for a
    // band ending at (400, 300), OK is at 400 + 2 - 45 = 357 and y = 302, and Cancel 47 further
    // left. For the band ending at y = 1060 they would reach 1062 + 35 = 1097, past the screen's
    // 1080, so they sit in its corner: 1500 - 45 = 1455 and 1060 - 35 = 1025.
    const Case cases[] = {
        {{100, 100}, {400, 300}, {100, 100, 300, 200}, {310, 302, 45, 35}, {357, 302, 45, 35}},
        // Dragged up and left: the same region.
        {{400, 300}, {100, 100}, {100, 100, 300, 200}, {310, 302, 45, 35}, {357, 302, 45, 35}},
        // Near the bottom the buttons go inside the band's corner.
        {{1000, 900}, {1500, 1060}, {1000, 900, 500, 160}, {1408, 1025, 45, 35}, {1455, 1025, 45, 35}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        dragBand(shots, c.from, c.to);
        EXPECT_EQ(shots->band(), c.band);
        EXPECT_EQ(shots->cancelButton()->geometry(), c.cancel);
        EXPECT_EQ(shots->okButton()->geometry(), c.ok);
        EXPECT_TRUE(shots->okButton()->isVisible());
    }

    // The last case left another band, so the region is dragged again before it is saved.
    dragBand(shots, {100, 100}, {400, 300});
    shots->okButton()->click();
    EXPECT_FALSE(shots->isVisible());
    EXPECT_EQ(lastNotice(), QStringLiteral("截图文件已保存到：") + documents);
    // A second shot in the same second gets a name of its own.
    shots->show();
    dragBand(shots, {10, 20}, {110, 70});
    shots->okButton()->click();
    const QStringList files = QDir(documents).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(files.size(), 2);
    QSize sizes[2];
    for (int i = 0; i < 2; ++i) {
        QImageReader reader(QDir(documents).filePath(files.at(i)));
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        sizes[i] = image.size();
    }
    // Files are listed by name, and which name each shot gets is not fixed here, so either order
    // will do.
    EXPECT_TRUE((sizes[0] == QSize(300, 200) && sizes[1] == QSize(100, 50)) ||
                (sizes[1] == QSize(300, 200) && sizes[0] == QSize(100, 50)));
    // The clipboard holds the later shot only: (10, 20) to (110, 70) is 100 by 50.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(100, 50));
    EXPECT_EQ(shots->band(), QRect(QPoint(0, 0), QPoint(1917, 1077))); // reset for the next shot
}

TEST_F(AnnotationScreen, FailedScreenshotIsReported)
{
    // The documents "folder" is a file: nothing can be written there.
    const QString blocked = folders_.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening it for writing was enough to create it; an empty file blocks the path as well as a
    // full one.
    file.close();
    AppPaths::setDocumentsFolder(blocked);
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    click(bar, "pushButton_screenshots");
    ScreenShots *shots = bar->screenShots();
    ASSERT_NE(shots, nullptr);
    dragBand(shots, {100, 100}, {200, 200});
    shots->okButton()->click();
    // Only the beginning is compared; what follows the colon is left open.
    EXPECT_TRUE(lastNotice().startsWith(QStringLiteral("截图文件保存失败：")));
}

TEST_F(AnnotationScreen, RightClickAndCancelPutTheSelectorAway)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    click(bar, "pushButton_screenshots");
    ScreenShots *shots = bar->screenShots();
    ASSERT_NE(shots, nullptr);
    dragBand(shots, {100, 100}, {200, 200});
    // Pressed outside the band just dragged. The press alone closes the selector and sets the band
    // back, with no release needed.
    sendMouse(shots, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
    EXPECT_FALSE(shots->isVisible());
    EXPECT_EQ(shots->band(), QRect(QPoint(0, 0), QPoint(1917, 1077)));
    click(bar, "pushButton_screenshots");
    // Closing only hides the selector, so the pointer taken earlier is still good. The second drag
    // checks that it works as before.
    EXPECT_EQ(bar->screenShots(), shots); // the same selector again
    dragBand(shots, {100, 100}, {200, 200});
    shots->cancelButton()->click();
    EXPECT_FALSE(shots->isVisible());
    EXPECT_EQ(shots->band(), QRect(QPoint(0, 0), QPoint(1917, 1077)));
}

TEST_F(AnnotationScreen, PictureOfAnAnnotatedScreen)
{
    ToolbarWnd *bar = openBar();
    ASSERT_NE(bar, nullptr);
    // Set 40 pixels clear of the right edge, because a bar left at the edge can slide away to a
    // strip.
    bar->move(1920 - bar->width() - 40, 930 - bar->height());
    drawWith(bar, "toolButton_rect", {{300, 200}, {900, 520}});
    drawWith(bar, "toolButton_round", {{1000, 250}, {1400, 500}});
    drawWith(bar, "toolButton_arroow", {{600, 900}, {880, 560}});
    drawWith(bar, "toolButton_line", {{1000, 600}, {1500, 700}});
    // Applies to what is drawn from here on; the four shapes above keep the width they were drawn
    // with.
    bar->canvas()->scene()->setLineWidth(6);
    drawWith(bar, "toolButton_brush", {{200, 700}, {250, 760}, {320, 780}, {400, 740}, {450, 800}});
    drawWith(bar, "toolButton_Mosaic", {{1200, 800}, {1203, 800}, {1230, 805}, {1260, 810}});
    click(bar, "toolButton_text");
    CanvasScene *scene = bar->canvas()->scene();
    sendScene(scene, QEvent::GraphicsSceneMousePress, {320, 220});
    sendScene(scene, QEvent::GraphicsSceneMouseRelease, {320, 220});
    // The newest item is topmost and so comes first in descending order. Its text is set directly,
    // without keys, so the window need not be active.
    auto *text = qgraphicsitem_cast<TextItem *>(scene->items(Qt::DescendingOrder).value(0));
    ASSERT_NE(text, nullptr);
    text->setPlainText(QStringLiteral("本季度目标"));
    // Five shapes with a step each, and at least one mosaic cell. The text does not count, as no
    // later click has recorded it.
    ASSERT_GE(bar->canvas()->undoStack()->count(), 6);
    // On screen once the rectangle's red outline shows.
    ASSERT_TRUE(waitFor(
        [] {
            // Grabs a column one pixel wide along the rectangle's left side. Pixel (0, 100) in it
            // is (300, 300) on the screen, halfway down, clear of the corners. The limits leave
            // room for a red that is not quite pure.
            const QImage image = grabScreen(QRect(300, 200, 1, 320)).toImage();
            return !image.isNull() && QColor(image.pixel(0, 100)).red() > 200 && QColor(image.pixel(0, 100)).green() < 60;
        },
        5s));
    // A relative name, so the picture goes to the working directory. The test checks only that it
    // could be saved; the look of it is for a person to judge.
    EXPECT_TRUE(grabScreen().save(QStringLiteral("annotated_screen.png")));
}

} // namespace
