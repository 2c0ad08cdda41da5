// The video wall under the mouse and the keyboard: swapping two tiles by
// drag and drop, closing a tile, the tile and page menus, a tile's caption
// line, the full-screen states and Escape, and the chairman's split-screen
// sync, on what the session sends.
#include "config.h"
#include "customevents.h"
#include "recordevents.h"
#include "ffmpeglink.h"
#include "fullscreendlg.h"
#include "meetingwindowfixture.h"
#include "videowall.h"
#include "modalwatcher.h"
#include "moviedialog.h"
#include "playmoviedialog.h"
#include "waitfor.h"
#include "wire.h"

#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest/QTest>

#include <functional>
#include <shared_mutex>

using namespace std::chrono_literals;

namespace {

using Sent = std::vector<std::string>;

// Shared helpers for the cases below. drag and tileMenu go through window_, so a case has to call
// openShown() before them. Tile numbers in the code count from 0, while the remarks count from 1:
// videoWindow(1) is tile 2.
class Tiles : public MeetingWindowTest
{
protected:
    // Puts a user's video into a window as the session does when it is
    // chosen, and forgets what that sent.
    void show(const QString &name, int window)
    {
        // A named local keeps the encoded name alive for the whole call. Events are processed
        // before the clearing, so that messages sent from queued events are forgotten too and the
        // case sees just what its own action sends.
        const Wire::NameField user = field(name);
        zembrica->OpenVideoPlayer(user.data(), window);
        QCoreApplication::processEvents();
        sent.clear();
    }

    // Presses on one tile and releases on the other, with no move in between. QTest hands the
    // release to the target label itself, and with from equal to to it is a plain click on one
    // tile.
    void drag(int from, int to)
    {
        QLabel *source = window_->videoWindow(from);
        QLabel *target = window_->videoWindow(to);
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, source->rect().center());
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    }

    // Two conditions: the label may paint, and its pixmap equals the background picture. A tile
    // with updates switched off fails even when it holds that picture. The comparison goes through
    // QImage because QPixmap does not compare by content.
    static bool showsNoVideo(QLabel *window)
    {
        return window->updatesEnabled()
               && window->pixmap(Qt::ReturnByValue).toImage() == QPixmap(QStringLiteral(":/bg.bmp")).toImage();
    }

    // Opens a tile's menu and returns the entries of the first one seen. An empty list stands for
    // no menu at all, which the two-monitor case expects.
    QStringList tileMenu(int window)
    {
        // The watcher has to exist before the press, to be in place when the menu opens.
        PopupWatcher watcher;
        QTest::mousePress(window_->videoWindow(window), Qt::RightButton);
        QCoreApplication::processEvents();
        return watcher.menus.empty() ? QStringList() : watcher.menus.front();
    }
};

// ---------------------------------------------------------------------------
// Drag and drop

struct SwapCase {
    const char *name;
    // Tested by its first character: an empty string skips show(), so the tile stays unbound.
    const char *sourceUser; // "" for an empty tile
    const char *targetUser;
    Sent sent; // by the chairman
};

class TileSwap : public Tiles, public ::testing::WithParamInterface<SwapCase>
{
};

// Binds tiles 0 and 1 as the row says, drags the first onto the second and expects the users
// exchanged. As show() clears the record each time, sentText() holds the messages of the drag
// alone.
TEST_P(TileSwap, EachTileTakesTheOthersVideo)
{
    const SwapCase &row = GetParam();
    zembrica->roomState().chairman = 1;
    MainWindow *window = openShown();
    window->OpenFourVideo();
    if (*row.sourceUser)
        show(QString::fromUtf8(row.sourceUser), 0);
    if (*row.targetUser)
        show(QString::fromUtf8(row.targetUser), 1);
    drag(0, 1);
    EXPECT_EQ(boundUser(0), QString::fromUtf8(row.targetUser));
    EXPECT_EQ(boundUser(1), QString::fromUtf8(row.sourceUser));
    // The order counts as well. With 李四 in tile 0 and 王五 in tile 1, tile 0 is announced first with
    // its new user (王五, w0), then tile 1 (李四, w1). Dropped onto an empty tile, 李四 gives one
    // message for w1, and the emptied tile 0 gives none.
    EXPECT_EQ(sentText(), row.sent);
    // A tile left without video shows the no-video picture.
    if (!*row.targetUser)
        EXPECT_TRUE(showsNoVideo(window->videoWindow(0)));
    if (!*row.sourceUser)
        EXPECT_TRUE(showsNoVideo(window->videoWindow(1)));
}

// The last argument builds the test's name from the case name, so googletest needs each name to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DragAndDrop, TileSwap,
    ::testing::Values(SwapCase{"TwoUsersSwapAndBothAreAnnounced", "李四", "王五",
                               {"29 王五 k0 on1 w0", "29 李四 k0 on1 w1"}},
                      SwapCase{"OntoAnEmptyTile", "李四", "", {"29 李四 k0 on1 w1"}},
                      SwapCase{"EmptyOntoEmptyKeepsTheBackground", "", "", {}}),
    [](const ::testing::TestParamInfo<SwapCase> &info) { return std::string(info.param.name); });

// The role is chairman on purpose: a swap would be announced, so the empty record shows that none
// took place.
TEST_F(Tiles, PressAndReleaseOnOneTileChangesNothing)
{
    zembrica->roomState().chairman = 1;
    openShown();
    show(QStringLiteral("李四"), 0);
    drag(0, 0);
    EXPECT_EQ(boundUser(0), QStringLiteral("李四"));
    EXPECT_TRUE(sent.all().empty());
}

// Both tiles are bound, so a drag source left over from the finished drag would show up here: the
// lone release over the second tile would move 李四 there and 王五 back.
TEST_F(Tiles, ReleaseOfAnUnrelatedPressSwapsNothing)
{
    zembrica->roomState().chairman = 1;
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("李四"), 0);
    show(QStringLiteral("王五"), 1);
    drag(0, 0); // the drag ends here
    // A later release over tile 2, its press made elsewhere.
    QTest::mouseRelease(window->videoWindow(1), Qt::LeftButton);
    EXPECT_EQ(boundUser(0), QStringLiteral("李四"));
    EXPECT_EQ(boundUser(1), QStringLiteral("王五"));
    EXPECT_TRUE(sent.all().empty());
}

// Leaves the role as the fixture sets it. The swap still happens in the window, but unlike the
// chairman's it sends nothing.
TEST_F(Tiles, AudienceSwapsWithoutAnnouncing)
{
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("李四"), 0);
    show(QStringLiteral("王五"), 1);
    drag(0, 1);
    EXPECT_EQ(boundUser(0), QStringLiteral("王五"));
    EXPECT_TRUE(sent.all().empty());
}

// ---------------------------------------------------------------------------
// Closing a tile

struct CloseCase {
    const char *name;
    bool chairman;
    // Puts the same user into tile 2 as well, so that closing tile 0 leaves one tile showing the
    // video.
    bool alsoInAnotherTile;
    bool bound;
    Sent sent;
};

class TileClose : public Tiles, public ::testing::WithParamInterface<CloseCase>
{
};

// Closes tile 0 through its menu. Whatever the row, the tile must end unbound with the background
// picture; the rows differ in what is sent.
TEST_P(TileClose, StopsTheVideoOnlyWhenNoTileShowsIt)
{
    const CloseCase &row = GetParam();
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    MainWindow *window = openShown();
    window->OpenFourVideo();
    if (row.bound)
        show(QStringLiteral("李四"), 0);
    if (row.alsoInAnotherTile)
        show(QStringLiteral("李四"), 2);
    // Given an entry's text, the watcher chooses that entry once the menu is open, so the press
    // below runs the whole way from menu to closed tile.
    PopupWatcher watcher(QStringLiteral("关闭视频"));
    QTest::mousePress(window->videoWindow(0), Qt::RightButton);
    EXPECT_TRUE(boundUser(0).isEmpty());
    EXPECT_TRUE(showsNoVideo(window->videoWindow(0)));
    EXPECT_EQ(sentText(), row.sent);
}

// Read together, the rows separate the messages. The 40 goes out whenever the chairman closes a
// bound tile. The 39 needs the last tile of that user to close, whatever the role. The 29 with on0
// needs both the chairman and the last tile.
INSTANTIATE_TEST_SUITE_P(
    CloseVideo, TileClose,
    ::testing::Values(
        CloseCase{"ChairmanClosesTheOnlyTile", true, false, true,
                  {"40 李四 k0 on0 w0", "39 李四 k0", "29 李四 k0 on0 w255"}},
        CloseCase{"AnotherTileKeepsTheVideoComing", true, true, true, {"40 李四 k0 on0 w0"}},
        CloseCase{"AudienceOnlyStopsTheVideo", false, false, true, {"39 李四 k0"}},
        // A decoder that shows nobody: no close for an empty name.
        CloseCase{"TileWithoutUserSendsNothing", true, false, false, {}}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

// Takes the user away behind the tile's back, then closes the window directly instead of through
// the menu. The record is cleared in between, so messages of the removal do not count against the
// close.
TEST_F(Tiles, ClosingAWindowWhoseDecoderLostItsUserSendsNothing)
{
    zembrica->roomState().chairman = 1;
    MainWindow *window = openShown();
    show(QStringLiteral("李四"), 0);
    const Wire::NameField lisi = field(QStringLiteral("李四"));
    zembrica->DeleteVideoPlay(lisi.data()); // the decoder stays with its window
    QCoreApplication::processEvents();
    sent.clear();
    window->close_video(0);
    EXPECT_TRUE(sent.all().empty());
}

// ---------------------------------------------------------------------------
// Menus

struct MenuCase {
    const char *name;
    bool chairman;
    // Brings the window into the state under test after the users and the one video are in place.
    // It may be null, for the plain four-tile window.
    std::function<void(MainWindow *)> state;
    QStringList entries;
};

class TileMenu : public Tiles, public ::testing::WithParamInterface<MenuCase>
{
};

// The expected menus are put together from these lists. QStringList compares in order, so the
// sequence is part of the check: users first, then these two, then the chairman's sync entry, then
// the full-screen entries.
const QStringList kAlwaysThere = {QStringLiteral("关闭视频"), QStringLiteral("显示字幕")};
const QStringList kFullScreenEntries = {QStringLiteral("单路视频全屏"), QStringLiteral("分屏视频全屏")};

// Three users are in the room but just 王五 has a video in a tile, so just he may appear in the
// menu. It is opened on tile 0, not on his own tile 3: received videos are offered on other tiles
// too.
TEST_P(TileMenu, OffersTheEntriesOfRoleAndState)
{
    const MenuCase &row = GetParam();
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    addUsers({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("王五"), 3); // the only video being received
    if (row.state)
        row.state(window);
    EXPECT_EQ(tileMenu(0), row.entries);
}

// Both full-screen states drop the two full-screen entries, whether the page or one tile is
// enlarged. The sync entry follows the role and stays while one tile is full screen. With two
// monitors marked, no menu opens even for the chairman.
INSTANTIATE_TEST_SUITE_P(
    RolesAndStates, TileMenu,
    ::testing::Values(
        MenuCase{"Audience", false, nullptr, QStringList{QStringLiteral("王五")} + kAlwaysThere + kFullScreenEntries},
        MenuCase{"Chairman", true, nullptr,
                 QStringList{QStringLiteral("王五")} + kAlwaysThere + QStringList{QStringLiteral("分屏屏幕同步")}
                     + kFullScreenEntries},
        MenuCase{"WholePageFullScreen", false, [](MainWindow *w) { w->FP_FullScreen(); },
                 QStringList{QStringLiteral("王五")} + kAlwaysThere},
        MenuCase{"OneTileFullScreen", true, [](MainWindow *w) { w->EnterOneVideoMax(w->videoWindow(0)); },
                 QStringList{QStringLiteral("王五")} + kAlwaysThere + QStringList{QStringLiteral("分屏屏幕同步")}},
        MenuCase{"TwoMonitorsNoMenu", true, [](MainWindow *w) { w->videoWall().markOnTwoMonitors(true); }, QStringList{}}),
    [](const ::testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.name); });

// Choosing a user who is already in tile 3 adds tile 1 and does not move him: both tiles are bound
// to him afterwards. The placement is sent as a 14 followed by a 29 whose w1 is the tile clicked.
TEST_F(Tiles, UserEntryPutsThatVideoIntoTheTile)
{
    zembrica->roomState().chairman = 1;
    addUsers({QStringLiteral("李四")});
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("李四"), 3);
    PopupWatcher watcher(QStringLiteral("李四"));
    QTest::mousePress(window->videoWindow(1), Qt::RightButton);
    EXPECT_EQ(boundUser(1), QStringLiteral("李四"));
    EXPECT_EQ(boundUser(3), QStringLiteral("李四"));
    EXPECT_EQ(sentText(), (Sent{"14 李四 k0", "29 李四 k0 on1 w1"}));
}

// The tab pages have menus of their own: page 1 for the shared screen, page 2 for the document.
TEST_F(Tiles, PageMenusOfferTheirEntries)
{
    MainWindow *window = openShown();
    window->tabWidget()->setCurrentIndex(1);
    {
        // The block ends this watcher before the second menu opens, so each watcher counts one
        // menu. The size is asserted before menus[0] is read.
        PopupWatcher watcher;
        QTest::mousePress(window->screenShareLabel(), Qt::RightButton);
        ASSERT_EQ(watcher.menus.size(), 1u);
        EXPECT_EQ(watcher.menus[0], (QStringList{QStringLiteral("屏幕全屏模式"), QStringLiteral("屏幕质量优先"),
                                                 QStringLiteral("屏幕效率优先"), QStringLiteral("视频画中画")}));
        // Three pairs for four entries: 屏幕全屏模式 has no check state in the list. Quality is the mode
        // ticked at the start.
        const std::vector<std::pair<QString, bool>> checks = {{QStringLiteral("屏幕质量优先"), true},
                                                              {QStringLiteral("屏幕效率优先"), false},
                                                              {QStringLiteral("视频画中画"), false}};
        EXPECT_EQ(watcher.checks[0], checks);
    }
    window->tabWidget()->setCurrentIndex(2);
    PopupWatcher watcher;
    QTest::mousePress(window->documentShareLabel(), Qt::RightButton);
    ASSERT_EQ(watcher.menus.size(), 1u);
    EXPECT_EQ(watcher.menus[0], QStringList{QStringLiteral("视频画中画")});
}

// ---------------------------------------------------------------------------
// Caption line

struct CaptionCase {
    const char *name;
    bool chairman;
    bool bound;
    bool lineOnAfter;
    Sent sent;
};

class CaptionLine : public Tiles, public ::testing::WithParamInterface<CaptionCase>
{
};

// Chooses the caption entry on tile 2, then reads the line's state back through the window.
TEST_P(CaptionLine, MenuEntrySwitchesTheTilesLine)
{
    const CaptionCase &row = GetParam();
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    MainWindow *window = openShown();
    window->OpenFourVideo();
    if (row.bound)
        show(QStringLiteral("李四"), 2);
    PopupWatcher watcher(QStringLiteral("显示字幕"));
    QTest::mousePress(window->videoWindow(2), Qt::RightButton);
    // ReturnSelTextLine() answers for the selected tile, so tile 2 is selected explicitly first.
    // selectTile takes a window id, not a tile number, hence the lookup.
    window->videoWall().selectTile(zembrica->meeting().windowIdOf(2));
    EXPECT_EQ(window->ReturnSelTextLine(), row.lineOnAfter);
    EXPECT_EQ(sentText(), row.sent);
}

// In the chairman's message b2 is the tile number, and the double space is an empty name field, so
// it belongs to the expected text. A tile without a user keeps its line off and sends nothing,
// even for the chairman.
INSTANTIATE_TEST_SUITE_P(
    ShowCaptions, CaptionLine,
    ::testing::Values(CaptionCase{"ChairmanSwitchesItForEverybody", true, true, true, {"46  b2 on1"}},
                      CaptionCase{"AudienceOnlyForItself", false, true, true, {}},
                      CaptionCase{"TileWithoutUserHasNone", true, false, false, {}}),
    [](const ::testing::TestParamInfo<CaptionCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Full screen

class FullScreen : public Tiles
{
protected:
    // Being somewhere in the tab widget is not enough: the video page must be back as its first
    // tab, or the page numbers used elsewhere would be off.
    bool pageIsHome() const { return window_->tabWidget()->widget(0) == window_->videoPage(); }
    bool pageIsInHost() const { return window_->videoPage()->parentWidget() == window_->fullScreenDlg(); }
    // Sends the key to the main window, even while the host dialog is showing. Cases that test the
    // host's own key handling send it there themselves.
    void escape() { QTest::keyClick(window_.get(), Qt::Key_Escape); }
};

// Starts from tab 1, so that it also covers the change to tab 0 that comes with full screen. Flag,
// parent and host visibility are checked both ways, as they have to change together.
TEST_F(FullScreen, WholePageInAndOutWithEscape)
{
    MainWindow *window = openShown();
    window->tabWidget()->setCurrentIndex(1);
    window->FP_FullScreen();
    EXPECT_TRUE(zembrica->meeting().isFullVideo);
    EXPECT_TRUE(pageIsInHost());
    EXPECT_TRUE(window->fullScreenDlg()->isVisible());
    EXPECT_EQ(window->tabWidget()->currentIndex(), 0);
    escape();
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_TRUE(pageIsHome());
    EXPECT_FALSE(window->fullScreenDlg()->isVisible());
}

// Stacks two states, hidden docks and then the full-screen page, and takes them off one Escape at
// a time. The first must leave the docks hidden; the second brings them back.
TEST_F(FullScreen, EscapeLeavesFullScreenBeforeTheHiddenDocks)
{
    MainWindow *window = openShown();
    window->FullScreen_Screen();
    window->FP_FullScreen();
    ASSERT_TRUE(window->videoWall().areDocksHidden());
    escape();
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_TRUE(pageIsHome());
    EXPECT_TRUE(window->videoWall().areDocksHidden());
    EXPECT_TRUE(window->userListDock()->isHidden());
    escape();
    EXPECT_FALSE(window->videoWall().areDocksHidden());
    EXPECT_FALSE(window->userListDock()->isHidden());
}

// The second double click goes to the same label, which by then is a child of the host.
TEST_F(FullScreen, DoubleClickPutsOneTileFullScreenAndBack)
{
    MainWindow *window = openShown();
    QLabel *tile = window->videoWindow(4);
    QTest::mouseDClick(tile, Qt::LeftButton);
    EXPECT_TRUE(window->videoWall().isOneTileMaximized());
    EXPECT_EQ(tile->parentWidget(), window->fullScreenDlg());
    QTest::mouseDClick(tile, Qt::LeftButton);
    EXPECT_FALSE(window->videoWall().isOneTileMaximized());
    EXPECT_EQ(tile->parentWidget(), window->videoPage());
    // Qt hides a widget when its parent changes, so the way back has to show the tile again as
    // well as reparent it.
    EXPECT_FALSE(tile->isHidden());
}

// Two ways of closing the host itself. reject() must leave it open with the tile inside, while
// Escape sends the tile back to the page and then hides the host.
TEST_F(FullScreen, EscapeInTheHostLeavesAndTheHostNeverHidesAWidget)
{
    MainWindow *window = openShown();
    window->fullScreen_video(); // no tile chosen yet: nothing
    EXPECT_FALSE(window->videoWall().isOneTileMaximized());
    window->EnterOneVideoMax(window->videoWindow(0));
    ASSERT_TRUE(window->videoWall().isOneTileMaximized());
    // The dialog's own close would hide the tile with it.
    window->fullScreenDlg()->reject();
    EXPECT_TRUE(window->fullScreenDlg()->isVisible());
    QTest::keyClick(window->fullScreenDlg(), Qt::Key_Escape);
    EXPECT_FALSE(window->videoWall().isOneTileMaximized());
    EXPECT_EQ(window->videoWindow(0)->parentWidget(), window->videoPage());
    EXPECT_FALSE(window->fullScreenDlg()->isVisible());
}

TEST_F(FullScreen, DoubleClickOnTheScreenPageTogglesTheDocks)
{
    MainWindow *window = openShown();
    window->tabWidget()->setCurrentIndex(1);
    QTest::mouseDClick(window->screenShareLabel(), Qt::LeftButton);
    EXPECT_TRUE(window->videoWall().areDocksHidden());
    EXPECT_TRUE(window->userListDock()->isHidden());
    QTest::mouseDClick(window->screenShareLabel(), Qt::LeftButton);
    EXPECT_FALSE(window->videoWall().areDocksHidden());
    EXPECT_FALSE(window->userListDock()->isHidden());
}

// The two-monitor mark makes the page's full screen do nothing. With the mark gone, a double click
// on a host that has borrowed nothing must not move the page or a tile either.
TEST_F(FullScreen, NothingInTwoMonitorModeAndNoHostDoubleClickOutsideIt)
{
    MainWindow *window = openShown();
    window->videoWall().markOnTwoMonitors(true);
    window->FP_FullScreen();
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_TRUE(pageIsHome());
    window->videoWall().markOnTwoMonitors(false);
    QTest::mouseDClick(window->fullScreenDlg(), Qt::LeftButton);
    EXPECT_TRUE(pageIsHome());
    EXPECT_FALSE(window->videoWall().isOneTileMaximized());
}

// The expected text names one screen, so this case needs a display with exactly one.
TEST_F(FullScreen, SingleScreenRefusesTwoMonitorsAndHidesNothing)
{
    MainWindow *window = openShown();
    ModalWatcher watcher;
    window->OpenTwoMonitorShow();
    ASSERT_TRUE(waitFor([&watcher] { return !watcher.texts().isEmpty(); }, 5s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("检测到接入的显示器只有1台不能进行双屏显示")});
    EXPECT_FALSE(window->videoWall().isOnTwoMonitors());
    EXPECT_TRUE(pageIsHome());
    // The host itself refuses as well: nothing stays borrowed.
    EXPECT_FALSE(window->fullScreenDlg()->moveFullScreenTwoMonitor(window->videoPage()));
    EXPECT_TRUE(pageIsHome());
}

// Applies the same state twice. The first time switches full screen on and the second switches it
// off again: fullScreen = 1 toggles and does not mean "stay on". tileCount reaches curVideoNum as
// 4.
TEST_F(FullScreen, ChairmansStateTogglesTheAudiencesFullScreen)
{
    MainWindow *window = openShown();
    CInterfaceState state{};
    state.page = 0;
    state.tileCount = 4;
    state.fullScreen = 1;
    // Delivers the event to the window at once, without running the whole event loop. postEvent
    // takes ownership of the event, so each call creates a new one.
    auto apply = [&] {
        QCoreApplication::postEvent(window, new ZembricaEvent(ZEvent::ApplyInterfaceState, QVariant::fromValue(state)));
        QCoreApplication::sendPostedEvents(window);
    };
    apply();
    EXPECT_TRUE(zembrica->meeting().isFullVideo);
    EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 4);
    apply();
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_TRUE(pageIsHome());
}

// Tile index 8 lies outside the four-tile layout, which shows 0 to 3. So the tile must return to
// the page and yet end hidden, and the empty host must disappear.
TEST_F(FullScreen, LayoutChangeBringsAFullScreenTileBack)
{
    MainWindow *window = openShown();
    window->EnterOneVideoMax(window->videoWindow(8));
    ASSERT_TRUE(window->videoWall().isOneTileMaximized());
    window->OpenFourVideo(); // e.g. the chairman's layout arriving
    EXPECT_FALSE(window->videoWall().isOneTileMaximized());
    EXPECT_EQ(window->videoWindow(8)->parentWidget(), window->videoPage());
    EXPECT_TRUE(window->videoWindow(8)->isHidden());
    EXPECT_FALSE(window->fullScreenDlg()->isVisible());
}

// Needs both the chairman's role and roomMode 1. The call works as a switch: the first enters and
// sends one message with f1, the second leaves silently.
TEST_F(FullScreen, ChairmanAnnouncesTheWholePageInControlMode)
{
    zembrica->roomState().chairman = 1;
    zembrica->roomState().roomMode = 1;
    MainWindow *window = openShown();
    window->FP_FullScreen();
    EXPECT_EQ(sentText(), (Sent{"41 n9 f1 p0"}));
    sent.clear();
    window->FP_FullScreen(); // leaving is not announced
    EXPECT_TRUE(sent.all().empty());
}

// The movie windows use the same host and the page's full-screen flag.
TEST_F(FullScreen, ReceivedMovieGoesFullScreenAndComesBackBeforeItsWindowCloses)
{
    MainWindow *window = openShown();
    {
        // An offer declined: the menu entry opens the received movie later.
        ModalWatcher watcher(QStringLiteral("否"));
        // Feeds the offer in through DealTCPData, as if it had come from the network. The struct
        // is zeroed first, and the name is written as GBK into its fixed-size field.
        CShortRequest offer{};
        GbkText::writeField(offer.userName, Wire::kNameSize, QStringLiteral("100主席"));
        zembrica->DealTCPData(reinterpret_cast<char *>(&offer), sizeof(offer), Wire::MovieRequest);
        ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }, 2s));
    }
    window->ReOpenMovie();
    CPlayMovieDialog *received = window->playMovieDialog();
    ASSERT_NE(received, nullptr);
    QLabel *picture = received->movieLabel();
    FullScreenDlg *host = window->fullScreenDlg();

    // The picture label alone is borrowed, not the dialog. After Escape its window() must be the
    // movie dialog again, which shows that it has gone home.
    received->setFullScreen();
    EXPECT_EQ(host->borrowedWidget(), picture);
    EXPECT_TRUE(zembrica->meeting().isFullVideo);
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_EQ(picture->window(), received);
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_FALSE(host->isVisible());

    // Closed while full screen: the picture goes home and the host is free.
    received->setFullScreen();
    ASSERT_EQ(host->borrowedWidget(), picture);
    received->close();
    EXPECT_EQ(host->borrowedWidget(), nullptr);
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
    EXPECT_FALSE(host->isVisible());
    window->FP_FullScreen();
    EXPECT_TRUE(pageIsInHost());
}

// The button stays enabled with nothing playing, but a click then borrows nothing and leaves the
// flag alone. Once the page is full screen, the same button acts as the way out, because both use
// isFullVideo.
TEST_F(FullScreen, PlayerOffersFullScreenOnlyWhilePlayingAndSharesThePagesFlag)
{
    zembrica->roomState().chairman = 1;
    MainWindow *window = openShown();
    window->OpenMovie();
    MovieDialog *player = window->movieDialog();
    ASSERT_NE(player, nullptr);
    auto *button = player->findChild<QPushButton *>(QStringLiteral("fullScreen_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click(); // nothing plays
    EXPECT_EQ(window->fullScreenDlg()->borrowedWidget(), nullptr);
    EXPECT_FALSE(zembrica->meeting().isFullVideo);

    // With the page full screen the player's button gives it back.
    window->FP_FullScreen();
    ASSERT_TRUE(pageIsInHost());
    button->click();
    EXPECT_TRUE(pageIsHome());
    EXPECT_FALSE(zembrica->meeting().isFullVideo);
}

// Each bound tile's decoder knows whether its tile can be seen, and draws
// only then; the camera's preview likewise.
TEST_F(FullScreen, DecodersDrawOnlyWhatCanBeSeen)
{
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("李四"), 0);
    show(QStringLiteral("王五"), 3);
    // Lets pending show, hide and layout events run first, then goes from tile number to window id
    // to decoder. A tile without a decoder counts as not seen.
    const auto seen = [](int index) {
        QCoreApplication::processEvents();
        const CFFmpgLink *decoder = zembrica->videoBindings().decoderOf(zembrica->meeting().windowIdOf(index));
        return decoder && decoder->windowSeen();
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        bool first; // tile 1
        bool fourth; // tile 4
    };
    // The steps build on one another, so their order matters: each starts in the state the last
    // one left. The first does nothing and checks the start. "four tiles again" also leaves the
    // screen page, as the tiles count as seen afterwards, and each Escape undoes the step before
    // it.
    const Step steps[] = {
        {"four tiles", [] {}, true, true},
        {"one-tile layout", [&] { window->OpenOneVideo(); }, true, false},
        {"screen page", [&] { window->tabWidget()->setCurrentIndex(1); }, false, false},
        {"four tiles again", [&] { window->OpenFourVideo(); }, true, true},
        {"tile 1 full screen", [&] { window->EnterOneVideoMax(window->videoWindow(0)); }, true, false},
        {"back from full screen", [&] { escape(); }, true, true},
        {"whole page full screen", [&] { window->FP_FullScreen(); }, true, true},
        {"back again", [&] { escape(); }, true, true},
        {"window minimised", [&] { window->showMinimized(); }, false, false},
        {"window restored", [&] { window->showNormal(); }, true, true},
    };
    for (const Step &step : steps) {
        // Adds the step's name to a failure message, as all the steps share the same two checks.
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(seen(0), step.first);
        EXPECT_EQ(seen(3), step.fourth);
    }
    // The preview's dock closed: the camera's pictures are not drawn.
    window->localVideoLabel()->parentWidget()->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(zembrica->mediaChannels().videoLink().windowSeen());
    window->localVideoLabel()->parentWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(zembrica->mediaChannels().videoLink().windowSeen());
}

// ---------------------------------------------------------------------------
// Pictures of the pages

TEST_F(Tiles, PictureInPictureStaysInTheLowerRightCorner)
{
    MainWindow *window = openShown();
    for (QLabel *host : {window->screenShareLabel(), window->documentShareLabel()}) {
        // A page's label gets its resize when it is on show.
        window->tabWidget()->setCurrentIndex(host == window->screenShareLabel() ? 1 : 2);
        // The inset stays 200 by 200 and keeps to the corner: at 640x480 its top left is (440,
        // 280), at 300x250 it is (100, 50). Tiles 27 and 28 are the insets of the screen and
        // document pages.
        for (const QSize size : {QSize(640, 480), QSize(300, 250)}) {
            host->resize(size);
            QLabel *pip = window->videoWindow(host == window->screenShareLabel() ? 27 : 28);
            EXPECT_EQ(pip->geometry(), QRect(size.width() - 200, size.height() - 200, 200, 200));
        }
    }
}

// The 400x300 page ends up 200 wide in a label of 210, 10 less than its width. At 4:3 that makes
// it 150 high, far below the label's 410, so here the width sets the scale.
TEST_F(Tiles, DocumentPageIsScaledAgainWhenItsLabelResizes)
{
    MainWindow *window = openShown();
    window->tabWidget()->setCurrentIndex(2);
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(Qt::darkGreen);
    QCoreApplication::postEvent(window, new ZembricaEvent(ZEvent::DocumentPageAssembled,
                                                          QVariant::fromValue(ZEvent::DocumentPage{source, source})));
    QCoreApplication::sendPostedEvents(window);
    window->documentShareLabel()->resize(210, 410);
    EXPECT_EQ(window->documentShareLabel()->pixmap(Qt::ReturnByValue).size(), QSize(200, 150));
}

// ---------------------------------------------------------------------------
// Split-screen sync

class SplitScreen : public Tiles
{
protected:
    // Makes each case below start as chairman in roomMode 1, before its window is opened.
    void SetUp() override
    {
        Tiles::SetUp();
        zembrica->roomState().chairman = 1;
        zembrica->roomState().roomMode = 1;
    }
    // The default of -1 tells "never stored" from a stored 0, which means switched off.
    static int storedSetting() { return Config().GetInt(QStringLiteral("isFPSend"), -1); }
};

TEST_F(SplitScreen, CancelledQuestionChangesNothing)
{
    MainWindow *window = openShown();
    ModalWatcher watcher(QStringLiteral("取消"));
    window->OpenFPScreen();
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
    EXPECT_FALSE(zembrica->meeting().isFPScreen);
    EXPECT_TRUE(sent.all().empty());
    EXPECT_EQ(storedSetting(), -1);
}

// Switches the sync on after a confirmed question, then off without one. The message order is
// checked too. Going on, the tile's video is stopped first (39, 29 with on0) and the tile ends up
// empty; then come the screen's messages, with p1 in the 41. Going off sends p0, and the stored
// setting turns from 1 to 0.
TEST_F(SplitScreen, OnSendsTheWallAsTheScreenAndOffWithoutAQuestion)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    show(QStringLiteral("李四"), 0);
    {
        ModalWatcher watcher(QStringLiteral("确定"));
        window->OpenFPScreen();
    }
    EXPECT_TRUE(zembrica->meeting().isFPScreen);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen.load(), 1);
    EXPECT_EQ(storedSetting(), 1);
    EXPECT_EQ(sentText(), (Sent{"39 李四 k0", "29 李四 k0 on0 w255", "14 张三 k3", "41 n100 f0 p1",
                                "29 张三 k4 on1 w255", "62 张三 b0 on0", "43 张三 b19 on1"}));
    EXPECT_TRUE(boundUser(0).isEmpty());

    sent.clear();
    // The first watcher has gone with its block, so this one sees just the second call, where no
    // box may open.
    ModalWatcher none;
    window->OpenFPScreen();
    EXPECT_TRUE(none.texts().isEmpty());
    EXPECT_FALSE(zembrica->meeting().isFPScreen);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen.load(), 0);
    EXPECT_EQ(storedSetting(), 0);
    EXPECT_EQ(sentText(), (Sent{"26 张三 k3", "41 n100 f0 p0", "29 张三 k4 on0 w255", "43 张三 b19 on0"}));
}

// With no tile bound there is nothing to stop first. Unlike the switch from the menu, this path
// sends the 43 before the 62, and it asks nothing and leaves the stored setting alone.
TEST_F(SplitScreen, StartUpSwitchesItOnWithTheModeMessageFirst)
{
    MainWindow *window = openShown();
    window->AutoOpenFPScreen();
    EXPECT_TRUE(zembrica->meeting().isFPScreen);
    EXPECT_EQ(sentText(), (Sent{"14 张三 k3", "41 n100 f0 p1", "29 张三 k4 on1 w255", "43 张三 b19 on1",
                                "62 张三 b0 on0"}));
    EXPECT_EQ(storedSetting(), -1) << "the start-up does not store the setting";
}

TEST_F(SplitScreen, TilePlacementsAreNotAnnouncedMeanwhile)
{
    addUsers({QStringLiteral("李四"), QStringLiteral("王五")});
    MainWindow *window = openShown();
    window->OpenFourVideo();
    show(QStringLiteral("李四"), 0);
    show(QStringLiteral("王五"), 1);
    // Set directly, without the messages of switching on. The same drag by a chairman otherwise
    // sends two messages; here the tiles swap and the record stays empty.
    zembrica->meeting().isFPScreen = true;
    drag(0, 1);
    EXPECT_EQ(boundUser(1), QStringLiteral("李四"));
    EXPECT_TRUE(sent.all().empty());
}

struct StartUpCase {
    const char *name;
    bool chairman;
    int stored;
    bool noticeExpected;
};

// Built on Tiles and not on SplitScreen, since the role comes from the row and the room mode stays
// as the fixture sets it.
class SplitScreenAtStartUp : public Tiles, public ::testing::WithParamInterface<StartUpCase>
{
};

TEST_P(SplitScreenAtStartUp, FollowsTheStoredSettingForTheChairmanOnly)
{
    const StartUpCase &row = GetParam();
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    // Stored before the window exists and FinishMainWindows() runs, so that the start-up finds it.
    Config().Set(QStringLiteral("isFPSend"), row.stored);
    MainWindow *window = openShown();
    window->FinishMainWindows();
    QCoreApplication::sendPostedEvents();
    const bool noticed = window->chat().noticeArea()->toPlainText().contains(
        QStringLiteral("按之前的设置，5秒后启用分屏屏幕同步，如要取消：请在视频分屏右键后取消分屏屏幕同步勾选"));
    EXPECT_EQ(noticed, row.noticeExpected);
    // The notice speaks of 5 seconds, so the wait allows 8. Without a notice the flag is checked
    // at once.
    if (row.noticeExpected)
        EXPECT_TRUE(waitFor([] { return zembrica->meeting().isFPScreen.load(); }, 8s));
    else
        EXPECT_FALSE(zembrica->meeting().isFPScreen);
}

// Each of the last two rows lacks one of the two conditions, the stored setting or the chairman's
// role, so either one missing must keep the sync off.
INSTANTIATE_TEST_SUITE_P(FinishMainWindows, SplitScreenAtStartUp,
                         ::testing::Values(StartUpCase{"ChairmanWithSetting", true, 1, true},
                                           StartUpCase{"ChairmanWithoutSetting", true, 0, false},
                                           StartUpCase{"AudienceWithSetting", false, 1, false}),
                         [](const ::testing::TestParamInfo<StartUpCase> &info) { return std::string(info.param.name); });

} // namespace
