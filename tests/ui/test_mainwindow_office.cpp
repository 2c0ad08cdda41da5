// The document page's office panel in the meeting window: the open
// commands, the turns of the panel and the document-share label, and the
// suite missing.
#include "meetingwindowfixture.h"
#include "modalwatcher.h"
#include "scriptedoffice.h"
#include "waitfor.h"
#include "zembrica.h"
#include "etmainwindow.h"
#include "meetingwindowowner.h"
#include "wpscontrol.h"
#include "wppmainwindow.h"
#include "wpsmainwindow.h"
#include "customevents.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

namespace {

class OfficePanelTest : public MeetingWindowTest
{
protected:
    void SetUp() override
    {
        // The scripted back end is set after the base set-up and before a test opens its window.
        // It is one setting for the process, so TearDown() puts the absent one back, after the
        // base tear-down and while office, the source of the scripted one, still exists.
        MeetingWindowTest::SetUp();
        setOfficeBackend(office.backend());
    }
    void TearDown() override
    {
        MeetingWindowTest::TearDown();
        setOfficeBackend(OfficeBackend::absent());
    }

    static QPushButton *toolButton(MainWindow *window, const QString &text)
    {
        for (QPushButton *button : window->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    ScriptedOffice office;
};

// The first open command makes the panel and also brings up the document page, index 2, and the
// kind's own tab, 0 for Word. The panel and the share label take turns on that page, so the label
// must be hidden.
TEST_F(OfficePanelTest, FirstOpenShowsThePanelInTheDocumentPage)
{
    MainWindow *window = openShown();
    EXPECT_EQ(window->documentPanel(), nullptr);
    QPushButton *openWord = toolButton(window, QStringLiteral("打开Word"));
    ASSERT_NE(openWord, nullptr);
    ASSERT_TRUE(openWord->isEnabled());
    openWord->click();

    WPSControl *panel = window->documentPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window->documentShareLabel()->isHidden());
    QTabWidget *tabs = panel->tabWidget();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Word");
    EXPECT_EQ(tabs->tabText(1), "PPT");
    EXPECT_EQ(tabs->tabText(2), "Excel");
    EXPECT_EQ(window->tabWidget()->currentIndex(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(window->isAncestorOf(tabs));
    ASSERT_NE(panel->wordWindow(), nullptr);
    EXPECT_TRUE(panel->wordWindow()->hasApplication());
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(panel->wordWindow()));
    // The program's window fills its page, which leaves the tab bar its room.
    EXPECT_TRUE(waitFor([&] { return panel->wordWindow()->size() == tabs->widget(0)->size(); }));
    // Both edges are mapped into the meeting window's coordinates, as they belong to different
    // widgets. The tabs sit at the bottom, so the program's lower edge may reach the top of the
    // tab bar but not pass it.
    const int bottom = panel->wordWindow()->mapTo(window, QPoint(0, panel->wordWindow()->height())).y();
    EXPECT_LE(bottom, tabs->tabBar()->mapTo(window, QPoint(0, 0)).y());
}

TEST_F(OfficePanelTest, ReopeningQuitsTheProgramOnceAndKeepsTheWindow)
{
    MainWindow *window = openShown();
    window->OpenWordFile();
    WPSMainWindow *word = window->documentPanel()->wordWindow();
    window->OpenWordFile();
    EXPECT_EQ(window->documentPanel()->wordWindow(), word);
    // The first open finds no program to quit; the second quits that one and starts another. Two
    // creations and one quit result, while the widget around the program stays the same object.
    EXPECT_EQ(office.log().filter("wpsApp.Quit").size(), 1);
    EXPECT_EQ(office.log().filter("createWps()").size(), 2);
    EXPECT_TRUE(word->hasApplication());
}

TEST_F(OfficePanelTest, KindsRunSideBySide)
{
    MainWindow *window = openShown();
    window->OpenWordFile();
    window->OpenExcelFile();
    WPSControl *panel = window->documentPanel();
    // Tab indices are Word 0, PPT 1, Excel 2. The kind opened last comes to the front, while those
    // opened earlier keep their application and their page.
    EXPECT_EQ(panel->tabWidget()->currentIndex(), 2);
    EXPECT_TRUE(panel->wordWindow()->hasApplication());
    EXPECT_TRUE(panel->spreadsheetWindow()->hasApplication());
    EXPECT_TRUE(panel->tabWidget()->widget(0)->isAncestorOf(panel->wordWindow()));
    EXPECT_TRUE(panel->tabWidget()->widget(2)->isAncestorOf(panel->spreadsheetWindow()));
    toolButton(window, QStringLiteral("打开PPT"))->click();
    EXPECT_EQ(panel->tabWidget()->currentIndex(), 1);
    EXPECT_TRUE(panel->presentationWindow()->hasApplication());
    // Opening one kind quits no other.
    EXPECT_TRUE(office.log().filter("Quit").isEmpty());
}

TEST_F(OfficePanelTest, PanelAndRemoteDocumentTakeTurns)
{
    MainWindow *window = openShown();
    window->SetWPSVisable(0); // before any panel: only the label
    EXPECT_FALSE(window->documentShareLabel()->isHidden());
    window->OpenWordFile();
    QTabWidget *tabs = window->documentPanel()->tabWidget();
    window->SetWPSVisable(0);
    EXPECT_FALSE(window->documentShareLabel()->isHidden());
    EXPECT_TRUE(tabs->isHidden());
    window->OpenWordFile();
    EXPECT_TRUE(window->documentShareLabel()->isHidden());
    EXPECT_FALSE(tabs->isHidden());
    window->SetWPSVisable(0);
    // Going back to 1 shows the panel again without another open command.
    window->SetWPSVisable(1);
    EXPECT_TRUE(window->documentShareLabel()->isHidden());
    EXPECT_FALSE(tabs->isHidden());
}

TEST_F(OfficePanelTest, WithoutTheSuiteEachOpenSaysSoAndThePageStaysEmpty)
{
    // Replaces the fixture's scripted back end before the window exists.
    setOfficeBackend(OfficeBackend::absent());
    MainWindow *window = openShown();
    // Moved off the document page so that the later check for index 2 proves the open command
    // switched to it, even without the suite.
    window->tabWidget()->setCurrentIndex(0);
    ModalWatcher watcher;
    window->OpenWordFile();
    // Checked without waiting: the notice has run before OpenWordFile() returns.
    EXPECT_EQ(watcher.texts(), QStringList{QString::fromUtf8(kOfficeMissingText)});
    WPSControl *panel = window->documentPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(window->tabWidget()->currentIndex(), 2);
    EXPECT_EQ(panel->tabWidget()->currentIndex(), 0);
    EXPECT_FALSE(panel->wordWindow()->hasApplication());
    EXPECT_EQ(panel->wordWindow()->container()->windowContainer(), nullptr);
    // A second attempt shows the notice again; the first failure does not silence it.
    window->OpenWordFile();
    EXPECT_EQ(watcher.texts().size(), 2);
    // The rest of the window works on: the tabs still switch.
    window->tabWidget()->setCurrentIndex(1);
    EXPECT_EQ(window->tabWidget()->currentIndex(), 1);
    panel->tabWidget()->setCurrentIndex(2);
    EXPECT_EQ(panel->tabWidget()->currentIndex(), 2);
}

// The program's last step frees the parentless windows left over before
// the meeting window; the window's own (the document panel, the
// administration window) must not be freed a second time with it.
TEST_F(OfficePanelTest, WindowsFreedBeforeTheMeetingWindowAreNotFreedAgain)
{
    MainWindow *window = openShown();
    window->OpenWordFile();
    ASSERT_NE(window->documentPanel(), nullptr);
    ASSERT_TRUE(zembrica->postToMainWindow(ZEvent::OpenAdministration));
    ASSERT_TRUE(waitFor([&] { return window->administrationWindow() != nullptr; }));

    // Both windows are deleted here from outside the meeting window. Its accessors must return
    // null afterwards: a stale pointer would be freed again by the destructor.
    freeOtherTopLevelWindows(window);
    EXPECT_EQ(window->documentPanel(), nullptr);
    EXPECT_EQ(window->administrationWindow(), nullptr);
    // Reset in the test body, so the destructor runs right after the early deletions and a second
    // free would show up here.
    window_.reset();
}

} // namespace
