// The meeting window under the offscreen platform: title, layouts, the event
// sink, the keep-alive, the status bar and shutdown.
#include "apppaths.h"
#include "config.h"
#include "customevents.h"
#include "recordevents.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "layoutlock.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The window tests build a real MainWindow over the global zembrica, change state, call a command
// or post a ZembricaEvent, and then read widgets and zembrica's counters back. Whatever the
// constructor takes up, such as settings, names, role and recording state, has to be set before
// open(). That leaves the splash running, while openShown() ends it at once. Named case tables
// feed the parameterised tests for layouts, events, capture intervals and status texts. setName()
// writes a name in GBK into a fixed field of kNameSize bytes, the form the wire records use.
void setName(char *field, const QString &name)
{
    GbkText::writeField(field, Wire::kNameSize, name);
}

// Gives each test an empty temporary folder as both application and data folder, so settings or a
// speech model made by one test are not found by the next. The room and user names set here are
// the ones the title and status bar tests expect.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
    }

    void TearDown() override
    {
        // The window goes first and takes its own child boxes with it, so the loop meets just
        // those that had no parent.
        window_.reset();
        // Boxes without a parent (the movie warnings) would outlive the
        // test and be found by the next one.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // topLevelWidgets() returns a list of its own, so deleting a box does not upset the
            // iteration.
            if (qobject_cast<QMessageBox *>(widget))
                delete widget;
        }
    }

    // Builds the window as the room choice does: constructed, then published.
    MainWindow *open()
    {
        // The fixture keeps ownership; callers get a plain pointer that is good until TearDown or
        // the next open().
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        return window_.get();
    }

    MainWindow *openShown()
    {
        MainWindow *window = open();
        // Ends the splash directly instead of waiting about three seconds for its timer.
        window->FinishSplash();
        return window;
    }

    // Call this before open(): the tests rely on the window reading the value while it is built.
    // The Config object lives for this call alone.
    void writeSetting(const QString &key, const QVariant &value)
    {
        Config config;
        config.Set(key, value);
    }

    // Collects the object names of the windows that are not hidden, over all 29 and not just the
    // wall tiles. A bar or picture-in-picture window left open by a layout therefore makes the
    // comparison fail.
    std::set<std::string> shownVideoWindows() const
    {
        std::set<std::string> names;
        for (int i = 0; i < MeetingState::kVideoWindowCount; ++i) {
            QLabel *window = window_->videoWindow(i);
            // isHidden() reads the widget's own flag, whereas isVisible() would also need its
            // parents on screen. The set is thus right before the window is shown and while
            // another tab is in front.
            if (!window->isHidden())
                names.insert(window->objectName().toStdString());
        }
        return names;
    }

    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

TEST_F(MainWindowTest, OpensOnTheRoomWithItsTitleWhenTheSplashEnds)
{
    // Frames taken by the test count as a connection.
    zembrica->setFrameSender([](const char *, int size) { return size; });
    MainWindow *window = open();
    // The room name is missing from the title until the splash ends; the same title is checked
    // again below with the room in brackets.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zembrica多媒体视频会议系统V2.10"));
    // The splash takes about 3 s by its own timer, so 6 s leaves room for a busy machine.
    ASSERT_TRUE(waitFor([window] { return window->isSplashFinished(); }, 6s));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zembrica多媒体视频会议系统V2.10(第一会议室)"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(zembrica->roomState().mainWindowReady.load(), 1);
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text(), QStringLiteral("已连接"));
}

// A connection that went during the splash is waited for: the window does
// not say it is connected when it shows.
TEST_F(MainWindowTest, SplashEndsShowingTheConnectionAsItIs)
{
    // No frame sender is set in this test, and that is what makes zembrica count as not connected.
    ASSERT_FALSE(zembrica->connected());
    MainWindow *window = openShown();
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Connection)->text(), QStringLiteral("未连接"));
}

TEST_F(MainWindowTest, SplashEndsWithoutAnEventLoopOfItsOwn)
{
    // The window is shown first and the splash then closed: nothing else
    // runs meanwhile (a nested loop would run this queued call and could
    // hold the GUI thread for up to a second).
    MainWindow *window = open();
    bool ranInside = false;
    // A queued call runs only when the thread gets back to an event loop, so the flag stays false
    // unless FinishSplash() runs one itself.
    QMetaObject::invokeMethod(window, [&ranInside] { ranInside = true; }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    window->FinishSplash();
    EXPECT_FALSE(ranInside);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(window->isVisible());
    // The splash is a top-level widget of its own, so it is looked for by class name among all of
    // them and not among the window's children.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->inherits("QSplashScreen") && widget->isVisible()) << "the splash is still up";
}

TEST_F(MainWindowTest, TitleCarriesTheConfiguredVersion)
{
    // With nothing stored the title says V2.10, as the first test shows; the stored value takes
    // that place.
    writeSetting(QStringLiteral("version"), QStringLiteral("3.7"));
    MainWindow *window = openShown();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zembrica多媒体视频会议系统V3.7(第一会议室)"));
}

TEST_F(MainWindowTest, VideoWindowIdsAreInTheFixedOrder)
{
    MainWindow *window = open();
    // 25 wall tiles and four further windows. The names jump where the indexes do not: index 24 is
    // video25, index 25 is video30 and index 28 is video33.
    ASSERT_EQ(std::size(zembrica->meeting().videoWinIds), 29u);
    std::vector<std::string> expected;
    for (int i = 1; i <= 25; ++i)
        expected.push_back("video" + std::to_string(i));
    for (const char *name : {"video30", "video31", "video32", "video33"})
        expected.push_back(name);
    for (int i = 0; i < 29; ++i) {
        // The table holds native window ids as numbers. QWidget::find() turns one back into its
        // widget and returns null for an id that belongs to no widget of this process.
        QWidget *widget = QWidget::find(static_cast<WId>(zembrica->meeting().videoWinIds[i].load()));
        ASSERT_NE(widget, nullptr) << "window " << i;
        EXPECT_EQ(widget->objectName().toStdString(), expected[i]);
    }
    // Indexes 27 and 28 are the picture-in-picture windows: 27 lies on the shared screen and 28 on
    // the shared document.
    EXPECT_EQ(window->videoWindow(27)->parentWidget(), window->screenShareLabel());
    EXPECT_EQ(window->videoWindow(28)->parentWidget(), window->documentShareLabel());
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("屏幕共享"));
    EXPECT_EQ(window->tabWidget()->tabText(2), QStringLiteral("文档共享"));
}

TEST_F(MainWindowTest, SplitScreenTileCountNeverIndexesPastTheWindows)
{
    open();
    // A count of 100 is far above what the wall holds. The answer stops at 25, the wall tiles
    // alone, and not at the 29 windows there are.
    zembrica->meeting().curVideoNum = 100;
    EXPECT_EQ(zembrica->meeting().wallTilesShown(), 25);
    EXPECT_LT(zembrica->meeting().wallTilesShown(), MeetingState::kVideoWindowCount);
}

// ---------------------------------------------------------------------------
// Layouts

struct LayoutCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char *name;
    // A pointer to the menu command itself, called on the window under test.
    void (MainWindow::*open)();
    // The expected curVideoNum, which need not equal the number of windows shown: the two-way
    // layout stores 2 and shows four.
    int count;
    // Compared exactly, including the leading space that all the titles but the first one have.
    const char *tabText;
    // Object names of the windows that must not be hidden; their order does not matter, since they
    // are compared as a set.
    std::vector<std::string> shown;
};

// Names of the first tiles of the wall: tiles(4) gives video1, video2, video3 and video4.
std::vector<std::string> tiles(int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("video" + std::to_string(i));
    return names;
}

class LayoutTest : public MainWindowTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// Starts from another tab, so that the switch back to tab 0 is seen to come from the layout
// command.
TEST_P(LayoutTest, ShowsItsTilesAndNamesTheTab)
{
    const LayoutCase &layout = GetParam();
    MainWindow *window = openShown();
    window->tabWidget()->setCurrentIndex(1); // a layout command brings the wall forward
    (window->*layout.open)();
    const std::set<std::string> expected(layout.shown.begin(), layout.shown.end());
    EXPECT_EQ(shownVideoWindows(), expected);
    EXPECT_EQ(window->tabWidget()->tabText(0), QString::fromUtf8(layout.tabText));
    EXPECT_EQ(zembrica->meeting().curVideoNum.load(), layout.count);
    EXPECT_EQ(window->tabWidget()->currentIndex(), 0);
    // Twice in a row leaves the same layout.
    (window->*layout.open)();
    EXPECT_EQ(shownVideoWindows(), expected);
}

TEST_P(LayoutTest, TilesResizeUnderTheHeldLayoutLockWithoutRetakingIt)
{
    // A tile's resize handler takes the layout lock; during a layout change
    // the same thread already holds it. The change must finish (no deadlock)
    // and the tiles must really be resized while the lock is held.
    const LayoutCase &layout = GetParam();
    MainWindow *window = openShown();
    int resizesUnderLock = 0;
    // Counts resizes that arrive while this thread holds the layout lock. It needs no Q_OBJECT,
    // since it just overrides a virtual function.
    struct Spy : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // An event filter runs before the tile's own handler, so the lock seen here is the one
            // held by the layout change and not one taken by the handler.
            if (event->type() == QEvent::Resize && zembrica->videoBindings().layoutHeldByThisThread())
                ++*count;
            // False passes the event on. Returning true would swallow the resize, and the handler
            // under test would not run at all.
            return false;
        }
    } spy;
    spy.count = &resizesUnderLock;
    // Only the 25 wall tiles are watched; resizes of the two bars and the picture-in-picture
    // windows do not count.
    for (int i = 0; i < 25; ++i)
        window->videoWindow(i)->installEventFilter(&spy);
    (window->*layout.open)();
    // At least one resize under the lock shows that the case really came up. Without it the test
    // could pass with the tiles left at their old size.
    EXPECT_GT(resizesUnderLock, 0);
    // The nested taking must be undone fully: this thread holds nothing any more, and the lock is
    // free for others.
    EXPECT_FALSE(zembrica->videoBindings().layoutHeldByThisThread());
    EXPECT_TRUE(zembrica->videoBindings().layoutFree());
}

// Two is the odd case: besides video1 and video2 it shows the bars video30 and video31, which are
// indexes 25 and 26. The other layouts show exactly as many tiles as their count.
INSTANTIATE_TEST_SUITE_P(
    AllCounts, LayoutTest,
    ::testing::Values(
        LayoutCase{"One", &MainWindow::OpenOneVideo, 1, "视频一分屏", tiles(1)},
        LayoutCase{"Two", &MainWindow::OpenTwoVideo, 2, " 视频二分屏", {"video1", "video2", "video30", "video31"}},
        LayoutCase{"Four", &MainWindow::OpenFourVideo, 4, " 视频四分屏", tiles(4)},
        LayoutCase{"Six", &MainWindow::OpenSixVideo, 6, " 视频六分屏", tiles(6)},
        LayoutCase{"Eight", &MainWindow::OpenEightVideo, 8, " 视频八分屏", tiles(8)},
        LayoutCase{"Nine", &MainWindow::OpenNineVideo, 9, " 视频九分屏", tiles(9)},
        LayoutCase{"Twelve", &MainWindow::OpenTwelveVideo, 12, " 视频十二分屏", tiles(12)},
        LayoutCase{"Sixteen", &MainWindow::OpenSixteenVideo, 16, " 视频十六分屏", tiles(16)},
        LayoutCase{"TwentyFive", &MainWindow::OpenTwentyFiveVideo, 25, " 视频二十五分屏", tiles(25)}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ConstructionPlacesTheNineTileWall)
{
    // No layout command is given, and the splash is still up, so what is seen here is the
    // constructor's own choice.
    MainWindow *window = open();
    EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 9);
    EXPECT_EQ(window->tabWidget()->tabText(0), QStringLiteral(" 视频九分屏"));
    const std::vector<std::string> nine = tiles(9);
    EXPECT_EQ(shownVideoWindows(), std::set<std::string>(nine.begin(), nine.end()));
}

class NoVideoPicture : public MainWindowTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(NoVideoPicture, ReplacesTheStreamThatWent)
{
    // Tiles, the two bars and the picture-in-picture windows all show the
    // no-video picture once their stream goes, never an empty window.
    MainWindow *window = open();
    QLabel *label = window->videoWindow(GetParam());
    label->clear();
    // Mimics a window given over to video drawing: empty, and with Qt's own painting switched off.
    // showNoVideoPicture() must switch it on again, or the picture would be set without being
    // painted.
    label->setUpdatesEnabled(false); // SDL was drawing into it
    window->showNoVideoPicture(GetParam());
    EXPECT_TRUE(label->updatesEnabled());
    const QImage noVideo = QPixmap(QStringLiteral(":/bg.bmp")).toImage();
    // Two null images compare equal, so a missing resource would let the comparison below pass
    // with nothing shown.
    ASSERT_FALSE(noVideo.isNull());
    // Compared as images because QPixmap offers no comparison of pixels.
    EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage(), noVideo);
}

// Both ends of the wall (0 and 24), the two bars (25 and 26) and the two picture-in-picture
// windows (27 and 28).
INSTANTIATE_TEST_SUITE_P(VideoWindows, NoVideoPicture, ::testing::Values(0, 24, 25, 26, 27, 28),
                         [](const ::testing::TestParamInfo<int> &info) { return "Window" + std::to_string(info.param); });

TEST_F(MainWindowTest, LayoutChangeHidesThePictureInPictureWindows)
{
    MainWindow *window = openShown();
    // Both are shown by hand first, so that finding them hidden afterwards is the work of the
    // layout change.
    window->videoWindow(27)->show();
    window->videoWindow(28)->show();
    window->OpenFourVideo();
    EXPECT_TRUE(window->videoWindow(27)->isHidden());
    EXPECT_TRUE(window->videoWindow(28)->isHidden());
}

// ---------------------------------------------------------------------------
// Event sink

struct EventCase {
    const char *name;
    int event;
    // Runs after the window is open and before the event is posted. It may be null when the case
    // needs no starting state.
    std::function<void(MainWindow *)> prepare;
    // Must be given: it is called without a test for null, once the event has been handled.
    std::function<void(MainWindow *)> check;
    std::function<QVariant()> payload = nullptr; // what the event carries
};

// Builds the payload of ApplyInterfaceState. The record starts zeroed, so fields not named here
// are 0, and fullScreen is narrowed to the single byte the record has for it.
QVariant interfaceState(int page, int count, int fullScreen)
{
    CInterfaceState state{};
    state.page = page;
    state.tileCount = count;
    state.fullScreen = static_cast<std::uint8_t>(fullScreen);
    return QVariant::fromValue(state);
}

// The name travels as GBK bytes, and the window has to decode it before it can show it.
QVariant person(const QString &name)
{
    return QVariant::fromValue(ZEvent::Person{GbkText::fromUnicode(name)});
}

class EventTest : public MainWindowTest, public ::testing::WithParamInterface<EventCase>
{
};

TEST_P(EventTest, LeadsToItsStateChange)
{
    const EventCase &row = GetParam();
    MainWindow *window = openShown();
    if (row.prepare)
        row.prepare(window);
    // The event queue takes ownership of the event. The payload is built now by its function, and
    // not when the table is set up, so images and encoded names are made while the application
    // runs. Without a function the event carries an empty QVariant.
    QCoreApplication::postEvent(window, new ZembricaEvent(row.event, row.payload ? row.payload() : QVariant()));
    // Delivers what is waiting for the window at once and in order, including anything posted for
    // it by prepare, so the check needs no waiting.
    QCoreApplication::sendPostedEvents(window);
    row.check(window);
}

// Finds the first message box with this title among the top-level widgets, or returns null. It can
// find just those boxes that stay open after the call that raised them has returned, so a box that
// blocks its caller is a matter for ModalWatcher.
QMessageBox *findBox(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// One row per event. Rows with null in the prepare place start from the fresh window: wall in
// front, nine tiles, nobody's screen or document watched.
INSTANTIATE_TEST_SUITE_P(
    MainWindowEvents, EventTest,
    ::testing::Values(
        EventCase{"NoticesDrainInOrderAsPlainText", ZEvent::NoticeWaiting,
                  [](MainWindow *) {
                      // Two system notices with a chat message between them, so that the order is
                      // tested across both ways in. Markup in the text and in the sender's name
                      // has to come out as typed, not as bold type or a picture.
                      zembrica->ShowMessage(QStringLiteral("第一条"));
                      const char text[] = "<b>bold</b><img src=x>";
                      char sender[Wire::kNameSize] = {};
                      setName(sender, QStringLiteral("<i>李四</i>"));
                      // sizeof counts the closing zero too, so 23 bytes go in for 22 characters.
                      zembrica->ReceiveRemoteMSG(sender, text, static_cast<int>(sizeof(text)));
                      zembrica->ShowMessage(QStringLiteral("第三条"));
                  },
                  [](MainWindow *w) {
                      const QString shown = w->chat().noticeArea()->toPlainText();
                      EXPECT_LT(shown.indexOf(QStringLiteral("第一条")), shown.indexOf(QStringLiteral("<b>bold</b>")));
                      EXPECT_LT(shown.indexOf(QStringLiteral("<b>bold</b>")), shown.indexOf(QStringLiteral("第三条")));
                      EXPECT_TRUE(shown.contains(QStringLiteral("<i>李四</i>")));
                      EXPECT_TRUE(shown.contains(QStringLiteral("<img src=x>")));
                  }},
        EventCase{"InterfaceStateScreenPageInEfficiencyMode", ZEvent::ApplyInterfaceState, nullptr,
                  [](MainWindow *w) {
                      // On page 1 the count 100 is not a tile layout: it selects picture mode 1
                      // for the shared screen, and the wall keeps its nine tiles.
                      EXPECT_EQ(w->tabWidget()->currentIndex(), 1);
                      EXPECT_EQ(zembrica->mediaChannels().screenLink().screenPictureMode(), 1);
                      EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 9);
                  },
                  [] { return interfaceState(1, 100, 0); }},
        EventCase{"InterfaceStateOtherPageOpensLayoutOnly", ZEvent::ApplyInterfaceState,
                  [](MainWindow *w) { w->tabWidget()->setCurrentIndex(2); },
                  [](MainWindow *w) {
                      // Page 3 with count 4 still rebuilds the wall as four tiles and renames its
                      // tab.
                      EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 4);
                      EXPECT_EQ(w->tabWidget()->tabText(0), QStringLiteral(" 视频四分屏"));
                  },
                  [] { return interfaceState(3, 4, 0); }},
        EventCase{"InterfaceStateWallLayout", ZEvent::ApplyInterfaceState,
                  [](MainWindow *w) { w->tabWidget()->setCurrentIndex(1); },
                  [](MainWindow *w) {
                      // Page 0 means the wall: it comes to the front from tab 1 and takes the 16
                      // tiles asked for.
                      EXPECT_EQ(w->tabWidget()->currentIndex(), 0);
                      EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 16);
                  },
                  [] { return interfaceState(0, 16, 0); }},
        EventCase{"InterfaceStateUnknownCountChangesNothing", ZEvent::ApplyInterfaceState, nullptr,
                  [](MainWindow *w) { EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 9); }, [] { return interfaceState(0, 7, 0); }},
        EventCase{"RoomModeChecksItsMenuEntry", ZEvent::RoomModeChanged, [](MainWindow *) { zembrica->roomState().roomMode = 1; },
                  [](MainWindow *w) {
                      // The event itself carries nothing. The window reads the mode from
                      // roomState(), which prepare had set to 1, and checks one entry while
                      // clearing the other.
                      EXPECT_TRUE(w->chairmanModeAction()->isChecked());
                      EXPECT_FALSE(w->freeModeAction()->isChecked());
                  }},
        EventCase{"WatchingScreenNamesTheSharer", ZEvent::WatchingScreen, nullptr,
                  [](MainWindow *w) {
                      // The sharer's name goes to two places, the line of text for the user and
                      // the state that later steps ask.
                      EXPECT_EQ(w->shares().screenNameField()->text(), QStringLiteral("正在观看王五的屏幕"));
                      EXPECT_EQ(w->watchedScreen().sharer(), QStringLiteral("王五"));
                  },
                  [] { return person(QStringLiteral("王五")); }},
        EventCase{"ScreenEndedClosesPictureInPicture", ZEvent::ScreenEnded,
                  [](MainWindow *w) {
                      // Sets up every trace of a watched screen that the check looks at, so that
                      // each one is seen to be cleared by the event.
                      w->watchedScreen().setSharer(QStringLiteral("王五"));
                      w->shares().screenNameField()->setText(QStringLiteral("正在观看王五的屏幕"));
                      w->watchedScreen().setPictureInPictureShown(true);
                      w->videoWindow(27)->show();
                  },
                  [](MainWindow *w) {
                      EXPECT_FALSE(w->watchedScreen().isPictureInPictureShown());
                      EXPECT_TRUE(w->videoWindow(27)->isHidden());
                      EXPECT_TRUE(w->shares().screenNameField()->text().isEmpty());
                      EXPECT_TRUE(w->watchedScreen().sharer().isEmpty());
                  }},
        EventCase{"WatchingDocumentNamesTheSharer", ZEvent::WatchingDocument, nullptr,
                  [](MainWindow *w) {
                      EXPECT_EQ(w->shares().documentNameField()->text(), QStringLiteral("正在观看赵六的文档"));
                      EXPECT_EQ(w->watchedDocument().sharer(), QStringLiteral("赵六"));
                  },
                  [] { return person(QStringLiteral("赵六")); }},
        EventCase{"DocumentEndedClosesPictureInPicture", ZEvent::DocumentEnded,
                  [](MainWindow *w) {
                      // The same for a document; its window is index 28, where the screen's is 27.
                      w->watchedDocument().setSharer(QStringLiteral("赵六"));
                      w->watchedDocument().setPictureInPictureShown(true);
                      w->videoWindow(28)->show();
                  },
                  [](MainWindow *w) {
                      EXPECT_FALSE(w->watchedDocument().isPictureInPictureShown());
                      EXPECT_TRUE(w->videoWindow(28)->isHidden());
                      EXPECT_TRUE(w->watchedDocument().sharer().isEmpty());
                  }},
        EventCase{"DocumentPageShown", ZEvent::DocumentPageAssembled, nullptr,
                  [](MainWindow *w) {
                      // The size identifies the picture: 64x48 is used by no other document case,
                      // and a label without a picture has an empty size.
                      EXPECT_EQ(w->documentShareLabel()->pixmap(Qt::ReturnByValue).size(), QSize(64, 48));
                  },
                  [] {
                      QImage page(64, 48, QImage::Format_RGB32);
                      page.fill(Qt::red);
                      return QVariant::fromValue(ZEvent::DocumentPage{page, page});
                  }},
        EventCase{"DocumentPictureShownWhileWatched", ZEvent::DocumentPictureReady,
                  [](MainWindow *) { zembrica->mediaChannels().fileLink().showEnabled = 1; },
                  [](MainWindow *w) {
                      // The same payload type is dropped in the next case. What decides is
                      // showEnabled at the time the event is handled.
                      EXPECT_EQ(w->documentShareLabel()->pixmap(Qt::ReturnByValue).size(), QSize(32, 24));
                  },
                  [] {
                      QImage picture(32, 24, QImage::Format_RGB888);
                      picture.fill(Qt::blue);
                      return QVariant::fromValue(picture);
                  }},
        EventCase{"DocumentPictureDroppedOnceNotWatched", ZEvent::DocumentPictureReady,
                  [](MainWindow *) { zembrica->mediaChannels().fileLink().showEnabled = 0; },
                  [](MainWindow *w) { EXPECT_TRUE(w->documentShareLabel()->pixmap(Qt::ReturnByValue).isNull()); },
                  [] { return QVariant::fromValue(QImage(32, 24, QImage::Format_RGB888)); }},
        EventCase{"ChairmanOrderForPictureInPictureIsIgnored", ZEvent::ChairmanOpensVideo, nullptr,
                  [](MainWindow *) {
                      // The order names window 27, which belongs to the shared screen and is no
                      // place for a participant's video, so no binding may come of it.
                      EXPECT_EQ(zembrica->videoBindings().bindingCount(), 0u);
                  },
                  [] { return QVariant::fromValue(ZEvent::WindowOrder{GbkText::fromUnicode(QStringLiteral("王五")), 27}); }},
        EventCase{"ChairmanOrderOpensTheUsersVideoInItsWindow", ZEvent::ChairmanOpensVideo, nullptr,
                  [](MainWindow *) {
                      char name[Wire::kNameSize];
                      setName(name, QStringLiteral("王五"));
                      // The binding is looked up from both sides, by the user's name and by window
                      // 3, so a half-made entry would show.
                      EXPECT_TRUE(zembrica->isHasVideoPlay(name));
                      EXPECT_TRUE(zembrica->isHasVideo(3));
                  },
                  [] { return QVariant::fromValue(ZEvent::WindowOrder{GbkText::fromUnicode(QStringLiteral("王五")), 3}); }},
        EventCase{"ReconnectedShowsConnected", ZEvent::Reconnected,
                  [](MainWindow *w) { w->meetingStatus().label(MeetingStatusBar::Field::Connection)->setText(QStringLiteral("未连接")); },
                  [](MainWindow *w) { EXPECT_EQ(w->meetingStatus().label(MeetingStatusBar::Field::Connection)->text(), QStringLiteral("已连接")); }},
        EventCase{"UserListRebuiltWithPlainNames", ZEvent::UserListChanged,
                  [](MainWindow *) {
                      // Zeroed before the name is written, so the other fields of the record hold
                      // defined values.
                      CPlayerData user{};
                      setName(user.userName, QStringLiteral("<b>钱七</b>"));
                      zembrica->roomUserLists().appendUser(user);
                  },
                  [](MainWindow *w) {
                      ASSERT_EQ(w->participants().listWidget()->count(), 1);
                      QListWidgetItem *row = w->participants().listWidget()->item(0);
                      // The name is kept with the row as data, apart from the labels that draw it.
                      EXPECT_EQ(row->data(Qt::UserRole).toString(), QStringLiteral("<b>钱七</b>"));
                      QStringList shown;
                      for (QLabel *label : w->participants().listWidget()->itemWidget(row)->findChildren<QLabel *>()) {
                          // Labels without text are passed over, so that just those showing words
                          // are compared.
                          if (!label->text().isEmpty()) {
                              shown << label->text();
                              // With Qt's automatic format the tags would be taken for rich text
                              // and the name would appear in bold without them.
                              EXPECT_EQ(label->textFormat(), Qt::PlainText);
                          }
                      }
                      EXPECT_EQ(shown, QStringList{QStringLiteral("<b>钱七</b>")});
                  }},
        EventCase{"MovieOverBitrateWarns", ZEvent::MovieOverBitrate, nullptr,
                  [](MainWindow *) {
                      // The box has no parent, which is why TearDown has to remove it.
                      QMessageBox *box = findBox(QStringLiteral("重要提示"));
                      ASSERT_NE(box, nullptr);
                      EXPECT_TRUE(box->text().startsWith(QStringLiteral("警告：流媒体文件的流量已经超过大于4Mb/s")));
                  }},
        EventCase{"MovieOverSizeWarns", ZEvent::MovieOverSize, nullptr,
                  [](MainWindow *) {
                      // Has the same title as the bitrate warning, so the two are told apart by
                      // their text.
                      QMessageBox *box = findBox(QStringLiteral("重要提示"));
                      ASSERT_NE(box, nullptr);
                      EXPECT_TRUE(box->text().contains(QStringLiteral("1080P（1920*1080）")));
                  }},
        EventCase{"BringForwardShowsTheWindow", ZEvent::BringForward, [](MainWindow *w) { w->hide(); },
                  [](MainWindow *w) { EXPECT_TRUE(w->isVisible()); }}),
    [](const ::testing::TestParamInfo<EventCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, NoticeLinesAreAddedAtTheEndAsOneRunningText)
{
    MainWindow *window = openShown();
    zembrica->ShowMessage(QStringLiteral("第一条"));
    char sender[Wire::kNameSize] = {};
    setName(sender, QStringLiteral("李四"));
    // Passed with its exact length, without a closing zero, unlike the message in the event table.
    const QByteArray text = GbkText::fromUnicode(QStringLiteral("你好"));
    zembrica->ReceiveRemoteMSG(sender, text.constData(), text.size());
    // The line reaches the text area through an event, so it is not there yet when
    // ReceiveRemoteMSG returns.
    ASSERT_TRUE(waitFor([window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("你好")); }));
    // The user put the cursor at the start and selected a word meanwhile.
    QTextCursor start(window->chat().noticeArea()->document());
    start.movePosition(QTextCursor::Start);
    start.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    // If new lines were put in at the widget's own cursor, the next one would replace this
    // selected word at the top instead of going to the end.
    window->chat().noticeArea()->setTextCursor(start);
    zembrica->ShowMessage(QStringLiteral("第三条"));
    ASSERT_TRUE(waitFor([window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("第三条")); }));
    // A chat line ends without a break: the next line runs on after it.
    const QRegularExpression shown(QStringLiteral("^\\(\\d\\d:\\d\\d:\\d\\d\\) 第一条\n\\(\\d\\d:\\d\\d:\\d\\d\\) 李四\n"
                                                  "你好\\(\\d\\d:\\d\\d:\\d\\d\\) 第三条\n$"));
    // Without the multiline option the pattern must match the whole text, so an extra break or a
    // misplaced line fails. The times are checked for their form alone.
    EXPECT_TRUE(shown.match(window->chat().noticeArea()->toPlainText()).hasMatch())
        << window->chat().noticeArea()->toPlainText().toStdString();
}

TEST_F(MainWindowTest, NoticesFromBeforeTheWindowAreShown)
{
    zembrica->ShowMessage(QStringLiteral("李四 已经登陆  ")); // added while no window exists
    MainWindow *window = open();
    // This line is added with the window already there. Waiting for it shows that the earlier one
    // was not lost and has not been put after it.
    zembrica->ShowMessage(QStringLiteral("王五 已经登陆  "));
    ASSERT_TRUE(waitFor([window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("王五")); }));
    const QString shown = window->chat().noticeArea()->toPlainText();
    EXPECT_LT(shown.indexOf(QStringLiteral("李四 已经登陆")), shown.indexOf(QStringLiteral("王五 已经登陆")))
        << "kept-back lines come first";
}

TEST_F(MainWindowTest, StartUpThreadPostsTheUserListOnceItIsComplete)
{
    {
        CPlayerData user{};
        setName(user.userName, QStringLiteral("孙八"));
        zembrica->roomUserLists().appendUser(user);
    }
    // Both the user and the flag are in place before the constructor runs, and the test posts no
    // event itself, so the row can appear only if the window's own start-up asks for it.
    zembrica->roomState().userListComplete = 1; // the list arrived before the window existed
    MainWindow *window = open();
    EXPECT_TRUE(waitFor([window] { return window->participants().listWidget()->count() == 1; }, 5s));
}

// ---------------------------------------------------------------------------
// Keep-alive, timers and shutdown

TEST_F(MainWindowTest, KeepAliveGoesOutOnceASecondAfterTheSplash)
{
    QElapsedTimer clock;
    clock.start(); // before the splash timer starts in the constructor
    // FinishSplash() is not called here, since the wait for the splash's own timer is part of what
    // is measured.
    MainWindow *window = open();
    std::vector<qint64> sentAt;
    // Put in during the splash, before the first beat is due, so that none is missed.
    window->setKeepAliveSender([&] { sentAt.push_back(clock.elapsed()); });
    // The fourth beat is due about 7 s after the start: 3 s of splash and four intervals. The
    // limit of 12 s allows for delays.
    ASSERT_TRUE(waitFor([&] { return sentAt.size() >= 4; }, 12s));
    // None during the 3 s splash, then one a second, and on average late
    // only by as much as a busy machine delays a timer. Both are Qt's coarse
    // timers, which may fire up to 5% early: 2850 ms + 950 ms at the soonest.
    EXPECT_GE(sentAt[0], 3800);
    // The bound is below 950 ms because a beat that came late shortens the gap to the next: one
    // that is 100 ms late is followed by a gap of about 900.
    for (std::size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 850);
    // Four beats have three gaps. With beats at 4000, 5000, 6000 and 7000 ms the mean is 3000 / 3
    // = 1000, and a single late beat in the middle does not change it.
    const double meanInterval = double(sentAt.back() - sentAt.front()) / double(sentAt.size() - 1);
    EXPECT_LE(meanInterval, 1300.0);
}

TEST_F(MainWindowTest, ShutdownStopsTimersAndThreadsBeforeTheSocketCloses)
{
    // Stored before the window is built, because this setting is what starts the test-video
    // thread.
    writeSetting(QStringLiteral("isTestVideo"), 1);
    MainWindow *window = openShown();
    // Without a running thread at this point, finding none at the end would prove nothing.
    ASSERT_TRUE(window->hasRunningThreads());
    // The test-video thread sends every 30 ms and the keep-alive every
    // second: both must have stopped by the time the socket closes.
    bool closed = false;
    // Both start as true, so they turn false only through what the closer saw.
    bool timersRunningAtClose = true;
    bool threadsRunningAtClose = true;
    // The closer is called from inside shutdown(), so it takes its readings at the moment the
    // socket would close. Looking after shutdown() returned could not show the order.
    window->setSocketCloser([&] {
        closed = true;
        timersRunningAtClose = false;
        // findChildren() also looks below the direct children, so timers owned by panels inside
        // the window count as well.
        for (QTimer *timer : window->findChildren<QTimer *>())
            timersRunningAtClose = timersRunningAtClose || timer->isActive();
        threadsRunningAtClose = window->hasRunningThreads();
    });
    window->shutdown();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(timersRunningAtClose);
    EXPECT_FALSE(threadsRunningAtClose);
}

struct IntervalCase {
    const char *name;
    int framesPerSecond;
    int intervalMs;
};

class ScreenCaptureInterval : public ::testing::TestWithParam<IntervalCase>
{
};

TEST_P(ScreenCaptureInterval, FollowsTheFrameRate)
{
    // The interval is 1000 ms divided by the rate, cut to whole milliseconds: 1000 / 3 gives 333.
    // For 0 and -4 the default of 5 frames is used, which gives 200.
    EXPECT_EQ(MainWindow::screenCaptureIntervalMs(GetParam().framesPerSecond), GetParam().intervalMs);
}

INSTANTIATE_TEST_SUITE_P(Rates, ScreenCaptureInterval,
                         ::testing::Values(IntervalCase{"Five", 5, 200}, IntervalCase{"Three", 3, 333},
                                           IntervalCase{"Ten", 10, 100}, IntervalCase{"ZeroTakesDefault", 0, 200},
                                           IntervalCase{"NegativeTakesDefault", -4, 200}),
                         [](const ::testing::TestParamInfo<IntervalCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, StoredScreenRateBelowOneTakesTheDefault)
{
    writeSetting(QStringLiteral("fps_screen"), 0);
    open();
    // The stored 0 is replaced while the window is built, so later users of the setting find 5 and
    // not a rate that cannot be divided by.
    EXPECT_EQ(zembrica->streamSettings().screenFrameRate.load(), 5);
}

// ---------------------------------------------------------------------------
// Status bar

struct RateCase {
    const char *name;
    std::int64_t bytes;
    const char *text;
};

class RateText : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(RateText, ShowsKilobitsTruncated)
{
    // Bytes become kilobits by bytes * 8 / 1000 with the fraction cut: 12345 * 8 = 98760 gives 98,
    // 124 * 8 = 992 gives 0, and 125 * 8 = 1000 is the first to give 1.
    EXPECT_EQ(MeetingStatusBar::rateText(QStringLiteral("视频发送："), GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateText,
    ::testing::Values(RateCase{"Nothing", 0, "视频发送：0kb/s"}, RateCase{"Truncated", 12345, "视频发送：98kb/s"},
                      RateCase{"JustUnderOne", 124, "视频发送：0kb/s"}, RateCase{"One", 125, "视频发送：1kb/s"},
                      RateCase{"Large", 62500000, "视频发送：500000kb/s"}),
    [](const ::testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

struct LossCase {
    const char *name;
    std::int64_t received;
    std::int64_t lost;
    const char *text;
};

class LossText : public ::testing::TestWithParam<LossCase>
{
};

TEST_P(LossText, ShowsWholePercent)
{
    // Lost frames times 100 divided by received frames, cut to a whole number: 3 of 200 is 1.5 and
    // gives 1.0%, 1 of 200 is 0.5 and gives 0.0%. With nothing received the text is one blank, as
    // there is nothing to divide by.
    EXPECT_EQ(MeetingStatusBar::lossText(GetParam().received, GetParam().lost), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Loss, LossText,
                         ::testing::Values(LossCase{"NothingReceived", 0, 0, " "},
                                           LossCase{"ThreeOfTwoHundred", 200, 3, "视频丢包率：1.0%"},
                                           LossCase{"OneOfTwoHundred", 200, 1, "视频丢包率：0.0%"},
                                           LossCase{"AllLost", 50, 50, "视频丢包率：100.0%"}),
                         [](const ::testing::TestParamInfo<LossCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, StatusBarShowsEachCounterInItsLabelAndZeroesIt)
{
    MainWindow *window = open();
    // Six different amounts lead to six different texts, so a counter shown in the wrong label
    // would be noticed.
    zembrica->statistics().transfer.audioSendBytes = 1000;
    zembrica->statistics().transfer.audioReceiveBytes = 2000;
    zembrica->statistics().transfer.videoSendBytes = 12345;
    zembrica->statistics().transfer.videoReceiveBytes = 4000;
    zembrica->statistics().transfer.screenSendBytes = 5000;
    zembrica->statistics().transfer.screenReceiveBytes = 6000;
    window->Fbs();
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::AudioSend)->text(), QStringLiteral("音频发送：8kb/s"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::AudioReceive)->text(), QStringLiteral("音频接收：16kb/s"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::VideoSend)->text(), QStringLiteral("视频发送：98kb/s"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::VideoReceive)->text(), QStringLiteral("视频接收：32kb/s"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::ScreenSend)->text(), QStringLiteral("屏幕发送：40kb/s"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::ScreenReceive)->text(), QStringLiteral("屏幕接收：48kb/s"));
    // The counter is emptied as it is shown, so the next figure covers just the bytes since this
    // one and not a running total.
    EXPECT_EQ(zembrica->statistics().transfer.videoSendBytes.load(), 0);

    zembrica->statistics().statusReceivedFrames = 200;
    zembrica->statistics().statusLostFrames = 3;
    window->RealLost();
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Loss)->text(), QStringLiteral("视频丢包率：1.0%"));
    EXPECT_EQ(zembrica->statistics().statusReceivedFrames.load(), 0);
    // The call before has used up the counters, so this one sees no frames and the label falls
    // back to the blank.
    window->RealLost();
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::Loss)->text(), QStringLiteral(" "));
}

TEST_F(MainWindowTest, StatusBarNamesTheUserAndRole)
{
    // Role and mode are set before open(), since the status bar is checked as the constructor
    // leaves it.
    zembrica->roomState().chairman = 1;
    zembrica->roomState().roomMode = 1;
    MainWindow *window = open();
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::User)->text(), QStringLiteral("用户：张三(主席)"));
    EXPECT_EQ(window->meetingStatus().label(MeetingStatusBar::Field::RoomMode)->text(), QStringLiteral("主席控制模式"));
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(MainWindowTest, DataMenuListsCaptionsOnlyWithTheSpeechModel)
{
    MainWindow *window = open();
    QMenu *data = nullptr;
    for (QAction *action : window->menuBar()->actions()) {
        if (action->text() == QStringLiteral("数据功能"))
            data = action->menu();
    }
    // The test's folder has no ASRModel, which is why the captions entry is missing from the seven
    // below.
    ASSERT_NE(data, nullptr);
    QStringList texts;
    for (QAction *action : data->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("点对点视频连线"), QStringLiteral("会议室设置"), QStringLiteral("投票管理"),
                                  QStringLiteral("在线投票"), QStringLiteral("文件共享"), QStringLiteral("历史消息"),
                                  QStringLiteral("会议签到")}));
}

// Hidden entries stay in the menu's list of actions, so they are filtered by their own visible
// flag. That flag does not depend on the menu being open.
QStringList visibleEntries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Looks two levels deep: first the menu with the given title on the bar, then an entry of that
// title that opens a menu of its own. An ordinary entry of the same name is passed over, and null
// means none was found.
QMenu *submenu(QMenuBar *bar, const QString &menuTitle, const QString &title)
{
    for (QAction *top : bar->actions()) {
        if (top->text() != menuTitle)
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->menu() && action->text() == title)
                return action->menu();
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, RunningScreenRecordingOffersOnlyItsStop)
{
    // Set before the window exists, so the menus are built with a recording already running.
    zembrica->mediaChannels().screenLink().recordScreen = true;
    MainWindow *window = open();
    QMenu *screen = submenu(window->menuBar(), QStringLiteral("录像"), QStringLiteral("全屏录制"));
    QMenu *camera = submenu(window->menuBar(), QStringLiteral("录像"), QStringLiteral("本地视频录制"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(visibleEntries(screen), QStringList{QStringLiteral("停止录制")});
    // The camera's recording is a separate matter and must still offer its start while the screen
    // is being recorded.
    EXPECT_EQ(visibleEntries(camera), QStringList{QStringLiteral("开始录制")});
    // TearDown does not reset this flag, so the test puts it back itself.
    zembrica->mediaChannels().screenLink().recordScreen = false;
}

TEST_F(MainWindowTest, DataMenuOffersCaptionsWhenTheSpeechModelIsThere)
{
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("ASRModel")));
    QFile model(folder_.filePath(QStringLiteral("ASRModel/model.md")));
    // Opening for writing creates the file. It stays empty, because the menu needs it to be there
    // and not to be a working model.
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    MainWindow *window = open();
    QStringList texts;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() == QStringLiteral("数据功能")) {
            for (QAction *action : top->menu()->actions())
                texts << action->text();
        }
    }
    // The seven entries from before and the captions entry, which goes in at index 1, after the
    // point-to-point call.
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts[1], QStringLiteral("实时语音转文字"));
}

TEST_F(MainWindowTest, MenuBarHasTheNineMenus)
{
    MainWindow *window = open();
    QStringList titles;
    for (QAction *action : window->menuBar()->actions())
        titles << action->text();
    // Compared as one list, so a renamed, added or moved menu fails here. Other tests find their
    // menus by these titles too.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("用户控制"), QStringLiteral("主席控制"), QStringLiteral("会议布局"),
                                   QStringLiteral("系统设置"), QStringLiteral("视频"), QStringLiteral("数据功能"),
                                   QStringLiteral("流媒体播放"), QStringLiteral("录像"), QStringLiteral("帮助")}));
}

// ---------------------------------------------------------------------------
// Screen display

TEST_F(MainWindowTest, EfficiencyModeClearsTheScreenPictureAtOnce)
{
    MainWindow *window = open();
    QPixmap picture(32, 32);
    picture.fill(Qt::blue);
    // A picture is put in first, so that an empty label afterwards is the work of the mode change
    // and not the starting state.
    window->screenShareLabel()->setPixmap(picture);
    window->OpenScreenRGBYUV(1);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().screenPictureMode(), 1);
    EXPECT_TRUE(window->screenShareLabel()->pixmap(Qt::ReturnByValue).isNull());
    window->OpenScreenRGBYUV(0);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().screenPictureMode(), 0);
}

TEST_F(MainWindowTest, PictureInPictureWithoutWatchedScreenOnlyExplains)
{
    MainWindow *window = openShown();
    // Nobody's screen is being watched in this fresh window, so the command has to leave window 27
    // hidden and answer with a box that does not hold up the caller.
    window->SetScreenVideo();
    EXPECT_FALSE(window->watchedScreen().isPictureInPictureShown());
    EXPECT_TRUE(window->videoWindow(27)->isHidden());
    QMessageBox *box = findBox(QStringLiteral("提示"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("画中画视频必须要在切出屏幕共享后才能观看对方的视频"));
}

TEST_F(MainWindowTest, DocumentPageSwitchesBetweenPanelAndRemoteDocument)
{
    MainWindow *window = openShown();
    // 1 brings the document panel forward and hides the label of the remote document; 0 turns that
    // round.
    window->SetWPSVisable(1);
    EXPECT_TRUE(window->documentShareLabel()->isHidden());
    window->SetWPSVisable(0);
    EXPECT_FALSE(window->documentShareLabel()->isHidden());

    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    window->documentShareLabel()->setPixmap(picture);
    // Both labels get the same picture, so that clearing the wrong one, or both, is noticed.
    window->screenShareLabel()->setPixmap(picture);
    // 2 stands for the document page, the same number as its tab.
    window->clearSharePicture(2);
    EXPECT_TRUE(window->documentShareLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(window->screenShareLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(MainWindowTest, DecliningTheKeyboardLeavesItOff)
{
    zembrica->streamSettings().isInput = 0;
    MainWindow *window = open();
    QAction *keyboard = nullptr;
    for (QAction *top : window->menuBar()->actions()) {
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("触摸屏中文输入法"))
                keyboard = action;
        }
    }
    ASSERT_NE(keyboard, nullptr);
    // The question opens inside trigger(), so the watcher that answers it with No must be waiting
    // beforehand.
    ModalWatcher watcher(QStringLiteral("否"));
    keyboard->trigger();
    EXPECT_EQ(watcher.texts(),
              QStringList{QStringLiteral("是否采用本系统自定义输入法，该输入法主要用于触摸屏等嵌入式设备")});
    // Triggering a checkable action flips its mark before the handler asks, so a refusal has to
    // take the mark off again.
    EXPECT_FALSE(keyboard->isChecked());
    EXPECT_EQ(zembrica->streamSettings().isInput.load(), 0);
    // An invalid value means that the key was not written at all, which is more than finding a
    // stored 0.
    EXPECT_FALSE(Config().Get(QStringLiteral("isInput")).isValid());
}
