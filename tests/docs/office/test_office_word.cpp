// The embedded word processor against the scripted suite: starting and
// quitting, the window's states, the shared operations and every command
// with its calls and failure texts.
#include "officefixture.h"
#include "waitfor.h"

#include <QApplication>
#include <QKeyEvent>

#include <thread>

namespace {

// Follows the embedded word processor window through its life: start, failed start, second start,
// close and destruction, then its toggles, key filter, event callbacks and commands. The scripted
// suite logs the calls it receives, and the tests compare that log, the box texts and the window's
// own state. started() hands over a running window with an empty log, while tests about the start
// itself build the window and call initApp(). Failures, links and values are set on the suite
// before the command that should meet them. Callbacks arrive on another thread, so their boxes
// have to be waited for.
TEST_F(WordWindowTest, StartPreparesTheClientAndReachesTheProgram)
{
    WPSMainWindow window;
    window.initApp();
    const QStringList log = office.log();
    // Stops the test here if the start broke off early, because log[0] to log[5] below must not be
    // read past the end. The seventh entry is read with value(), which gives an empty string if it
    // is absent.
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log[0], "createWps()");
    EXPECT_EQ(log[1], "wps.setProcessPath(\"/opt/kingsoft/wps-office/office6/wps\")");
    // Six strings and a closing null make 7. The id and size come from the container, into which
    // the program's window is to be embedded.
    EXPECT_EQ(log[2], QStringLiteral("wps.setProcessArgs(7: \"-shield\" \"-multiply\" \"-x11embed\" \"%1\" \"%2\" \"%3\" null)")
                          .arg(window.container()->winId())
                          .arg(window.container()->width())
                          .arg(window.container()->height()));
    EXPECT_EQ(log[3], "wps.getWpsApplication()");
    EXPECT_EQ(log[4], "wpsApp.get_Documents()");
    // Asks the application for its extended interface. The embedded window's id is read through
    // that interface, so this call has to come first.
    EXPECT_EQ(log[5], "wpsApp.QueryInterface()");
    EXPECT_EQ(log.value(6), "wpsEx.get_EmbedWid()");
    EXPECT_TRUE(window.hasApplication());
    EXPECT_TRUE(window.hasExtendedApplication());
}

// The window's states after a start, by what the suite does.
TEST_F(WordWindowTest, StartStates)
{
    const struct {
        const char *failing; // object.member, "" for none
        // Removes the extended interface from the application, so the start succeeds but the
        // window holds only the plain application.
        bool dropExtended;
        int boxes;
        bool application, extended;
        // Used only as null or not null: the check below looks for one fixed text.
        const char *debugLine;
    } cases[] = {
        {"", false, 0, true, true, nullptr},
        {"createWps", false, 1, false, false, "get WpsRpcClient erro"},
        {"wps.getWpsApplication", false, 1, false, false, nullptr},
        {"wpsApp.get_Documents", false, 0, true, true, nullptr}, // not noticed
        {"", true, 0, true, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        // A new suite for each row keeps one row's failures and removed interfaces out of the
        // next. It is declared before the window, so it is destroyed after it and can still take
        // the quit call from the window's destructor.
        ScriptedOffice fresh;
        setOfficeBackend(fresh.backend());
        const QString failing = QString::fromUtf8(c.failing);
        // Splits at the first dot: "wps.getWpsApplication" becomes object "wps" and member
        // "getWpsApplication". "createWps" has no dot, so it becomes the object and the member
        // stays empty.
        if (!failing.isEmpty())
            fresh.fail(failing.section('.', 0, 0), failing.section('.', 1));
        if (c.dropExtended)
            fresh.removeInterface("wpsApp", wpsapiex::IID__WpsApplicationEx);
        // The lines are shared by all rows, and one left from the "createWps" row would spoil the
        // checks after it.
        debugLines().clear();
        ModalWatcher watcher;
        WPSMainWindow window;
        window.initApp();
        EXPECT_EQ(watcher.texts().size(), c.boxes);
        if (c.boxes)
            EXPECT_EQ(watcher.texts().value(0), QString::fromUtf8(kOfficeMissingText));
        EXPECT_EQ(window.hasApplication(), c.application);
        EXPECT_EQ(window.hasExtendedApplication(), c.extended);
        // Checks both directions: the line must be there in the row that names it and absent in
        // the others. A client that exists but gives no application shows the box without this
        // line.
        EXPECT_EQ(debugLines().contains(QStringLiteral("get WpsRpcClient erro")), c.debugLine != nullptr);
        EXPECT_EQ(window.container()->windowContainer(), nullptr); // window id 0: nothing to embed
    }
}

TEST_F(WordWindowTest, AFailedStartShowsItsBoxAtEachAttemptAndStartsOver)
{
    // Stays in force for both attempts below.
    office.fail("wps", "getWpsApplication");
    ModalWatcher watcher;
    WPSMainWindow window;
    window.initApp();
    window.initApp();
    EXPECT_EQ(watcher.texts().size(), 2);
    // A second createWps() shows that the failed attempt left no client behind that would make the
    // next start believe it was already running. After a successful start the second call does
    // nothing, as the next test checks.
    EXPECT_EQ(office.log().filter("createWps()").size(), 2);
}

TEST_F(WordWindowTest, SecondStartDoesNothingAndCloseQuitsOnce)
{
    WPSMainWindow window;
    window.initApp();
    // Must be ignored, since an application is already held; a second createWps() would mean a
    // second client.
    window.initApp();
    EXPECT_EQ(office.log().filter("createWps()").size(), 1);
    window.closeApp();
    window.closeApp(); // empty now: no second quit
    EXPECT_EQ(office.log().filter("wpsApp.Quit(empty, empty, empty)").size(), 1);
    EXPECT_FALSE(window.hasApplication());
    EXPECT_EQ(window.client(), nullptr);
    // The window still exists here, so the close itself must have released everything, the client
    // included.
    EXPECT_EQ(office.outstandingReferences(), 0);
}

TEST_F(WordWindowTest, DestroyingAStartedWindowQuitsTheProgram)
{
    // Resetting the returned pointer destroys the window without closeApp(). The destructor has to
    // quit the program on its own, or it would keep running without its container.
    started().reset();
    // The whole log is one call, which also shows that started() had cleared the calls of the
    // start.
    EXPECT_EQ(office.log(), QStringList{"wpsApp.Quit(empty, empty, empty)"});
    EXPECT_EQ(office.outstandingReferences(), 0);
}

TEST_F(WordWindowTest, ToolBarsToggleAndMissingControlsAreSkipped)
{
    auto window = started();
    // An empty target makes this one lookup return no object. The argument in the name limits it
    // to item 2, so items 1 and 3 are still found.
    office.link("controls", "get_Item(2)", ""); // the second control does not come back
    window->slotButtonClick("隐藏工具栏");
    window->slotButtonClick("隐藏工具栏");
    window->slotButtonClick("隐藏按钮");
    // The flags last for the whole run: an earlier test may have turned them.
    const QStringList log = office.log();
    // Index 11 is read below, so at least 12 entries are needed.
    ASSERT_GE(log.size(), 12);
    // The first value is taken from the log instead of being fixed, because the flag's state at
    // this point is unknown. The second press must then send the opposite.
    const QString bar = log[2].contains("false") ? "false" : "true";
    const QString other = bar == "false" ? "true" : "false";
    // Entries 0 to 5 belong to the two toolbar presses and 6 to 10 look up the first button, so 11
    // is its put_Visible call.
    const QString buttons = log[11].contains("false") ? "false" : "true";
    // After get_Item(2) comes get_Item(3) with no put_Visible between them: a missing control is
    // passed over and the loop goes on. Both controls that are found get the same value, so the
    // flag turns once per press and not once per control.
    EXPECT_EQ(log, (QStringList{
                       "wpsApp.get_CommandBars()", "bars.get_Item(\"Standard\")", "bar.put_Visible(" + bar + ")",
                       "wpsApp.get_CommandBars()", "bars.get_Item(\"Standard\")", "bar.put_Visible(" + other + ")",
                       "wpsApp.get_CommandBars()", "bars.get_Item(\"Formatting\")", "bar.get_Controls()",
                       "controls.get_Count()", "controls.get_Item(1)", "control.put_Visible(" + buttons + ")",
                       "controls.get_Item(2)", "controls.get_Item(3)", "control.put_Visible(" + buttons + ")",
                   }));
}

// The toggle may turn its flag only when a bar was really reached. Otherwise flag and bar would
// drift apart, and the next press would send the value the bar already has.
TEST_F(WordWindowTest, AMissingBarLeavesTheFlag)
{
    auto window = started();
    // Named without arguments, so the lookup comes back empty for any bar until the link is
    // restored below.
    office.link("bars", "get_Item", "");
    window->hideToolBar();
    office.link("bars", "get_Item", "bar");
    window->hideToolBar();
    // One call with false: the first press sent nothing. Had it turned the flag all the same, the
    // second would have sent true.
    EXPECT_EQ(office.log().filter("put_Visible"), QStringList{"bar.put_Visible(false)"});
}

TEST_F(WordWindowTest, ForcedBackupAlternatesWhileTheExtendedApplicationIsHeld)
{
    WPSMainWindow window;
    window.forceBackUpEnabled(); // nothing held: the flag stays
    window.initApp();
    for (int i = 0; i < 3; ++i)
        window.slotButtonClick("设置自动备份");
    // Starts with false although the command was already called once before the start, so that
    // call did not turn the flag.
    EXPECT_EQ(office.log().filter("ForceBackup"),
              (QStringList{"wpsEx.put_ForceBackupEnable(false)", "wpsEx.put_ForceBackupEnable(true)",
                           "wpsEx.put_ForceBackupEnable(false)"}));
}

TEST_F(WordWindowTest, ProtectionUsesThePasswordSetting)
{
    auto window = started();
    window->slotButtonClick("保护");
    window->slotButtonClick("取消保护");
    // The active document is fetched anew for each command instead of being kept. Both send the
    // same password, since a different one could not lift the protection.
    EXPECT_EQ(office.log(), (QStringList{"wpsApp.get_ActiveDocument()",
                                         "document.Protect(3, true, \"123\", missing, missing)",
                                         "wpsApp.get_ActiveDocument()", "document.Unprotect(\"123\")"}));
}

TEST_F(WordWindowTest, KeyFilterSwallowsOnlyTheBlockedSequence)
{
    WPSMainWindow window;
    // Borrowed from the window, which must outlive it. No program is started in this test: the
    // filter works from its own table.
    WPSWindow *keys = window.wpsWindow();
    QObject target;
    // Sends a made-up key press through the filter and returns its answer, where true means
    // swallowed.
    auto filtered = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        return keys->eventFilter(&target, &press);
    };
    window.disableHotKey();
    // The modifiers must match exactly. With Ctrl+S blocked, Ctrl+Shift+S passes, and so do a
    // plain S and Ctrl+A.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    } presses[] = {
        {Qt::Key_S, Qt::ControlModifier, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_S, Qt::NoModifier, false},
        {Qt::Key_A, Qt::ControlModifier, false},
    };
    for (const auto &p : presses)
        EXPECT_EQ(filtered(p.key, p.modifiers), p.swallowed) << p.key << " " << int(p.modifiers);
    // Written in small letters, it still reaches the entry made by disableHotKey(). The value true
    // means allowed, so the same key press now passes.
    keys->addHotKey("ctrl+s", true);
    EXPECT_FALSE(filtered(Qt::Key_S, Qt::ControlModifier));
    // Blocks the key again first. Without this, the entry would still be allowed from above and
    // the check after the removal would prove nothing.
    window.disableHotKey();
    keys->removeHotKey("ctrl+s");
    EXPECT_FALSE(filtered(Qt::Key_S, Qt::ControlModifier));
}

// A program whose window takes its own key presses gets the table: every
// change while it runs, and the whole table at its next start.
TEST_F(WordWindowTest, TheHotKeyTableGoesToTheProgram)
{
    WPSMainWindow window;
    window.disableHotKey(); // before the start: kept for it
    window.initApp();
    // Exactly one call, although the key was blocked before there was a client: the table is kept
    // and handed over at the start.
    EXPECT_EQ(office.log().filter("setHotKey"), QStringList{"wps.setHotKey(\"Ctrl+S\", false)"});
    office.clearLog();
    window.wpsWindow()->addHotKey("ctrl+s", true);
    window.wpsWindow()->removeHotKey("ctrl+s");
    window.wpsWindow()->removeHotKey("ctrl+s"); // not in the table: nothing to tell
    // Three changes give two calls. "ctrl+s" reaches the program as "Ctrl+S", and removing the
    // entry is told as true, since a key without an entry is allowed. The second removal finds
    // nothing and stays silent.
    EXPECT_EQ(office.log(), (QStringList{"wps.setHotKey(\"Ctrl+S\", true)", "wps.setHotKey(\"Ctrl+S\", true)"}));
}

TEST_F(WordWindowTest, EventRegistrationAndCallbacksBoxOnTheGuiThread)
{
    auto window = started();
    {
        // Lives in a block of its own, so the registration boxes are not mixed with the callback
        // boxes counted further down.
        ModalWatcher watcher;
        window->slotButtonClick("注册关闭事件");
        window->slotButtonClick("注册保存事件");
        // Set after two successful registrations, so only the third call, made directly, meets the
        // failure.
        office.fail("wps", "registerEvent");
        window->registerCloseEvent();
        EXPECT_EQ(watcher.texts(), (QStringList{"注册成功", "注册成功", "注册失败"}));
    }
    EXPECT_EQ(office.log().filter("registerEvent").value(0), "wps.registerEvent(wpsApp, DocumentBeforeClose)");
    // The suite calls back on a thread of its own: the flags are answered
    // there, the boxes come later on the GUI thread.
    short cancel = -1, saveAsUi = 0, saveCancel = 0;
    // The lambda holds references to the three local flags, so the thread must be joined before
    // they are read or go out of scope. The close event has one flag to answer and passes null for
    // the second.
    std::thread suite([&] {
        office.fire("DocumentBeforeClose", &cancel, nullptr, "document");
        office.fire("DocumentBeforeSave", &saveAsUi, &saveCancel, "document");
    });
    suite.join();
    // The flags start at values that make an answer visible: cancel goes from -1 to 0 and saveAsUi
    // from 0 to -1. saveCancel starts at 0 and must not be raised. They are right as soon as the
    // thread has ended, so the answers did not wait for the boxes.
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(saveAsUi, -1);
    EXPECT_EQ(saveCancel, 0);
    ModalWatcher watcher;
    // The boxes need the GUI thread's event loop, which waitFor() has to keep running until both
    // have been seen. ASSERT ends the test if they don't come.
    ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 2; }));
    EXPECT_EQ(watcher.texts(), (QStringList{"关闭回调", "保存回调"}));
}

TEST_F(WordWindowTest, UnknownNameDoesNothing)
{
    auto window = started();
    window->slotButtonClick("不存在的命令");
    // A null name has to be ignored just like an unknown one.
    window->slotButtonClick(QString());
    EXPECT_TRUE(office.log().isEmpty());
}

TEST_F(WordWindowTest, CommandsWithoutAProgramDoNothing)
{
    WPSMainWindow window;
    ModalWatcher watcher;
    // A sample from the different groups of commands, run on a window whose initApp() was not
    // called.
    for (const char *name : {"新建文档", "打开文档", "关闭文档", "是否保存", "添加编号", "插入超链接", "突出显示", "插入表格",
                             "设置字体大小", "插入椭圆", "获取页数", "保护"})
        window.slotButtonClick(QString::fromUtf8(name));
    EXPECT_TRUE(office.log().isEmpty());
    EXPECT_TRUE(watcher.texts().isEmpty());
    // Commands that need a file must look for the application before they open the dialog, or the
    // user would pick a file for nothing.
    EXPECT_TRUE(chooserCalls.isEmpty());
}

// Every command: with a failing step (object.member, "" for none) the box
// it shows and the calls it made.
TEST_F(WordWindowTest, CommandTable)
{
    // Rows with a failing step but no text, such as closing without an active document, must stop
    // without a box. Headers and footers are independent halves: when get_Headers fails, the
    // footer is still written. SetRange(0, 4) spans the four characters of "突出显示" typed just
    // before. In the font row, the size is set before the text is typed, so a failing put_Size
    // leaves the document without that text.
    const std::vector<CommandCase> cases = {
        {"新建文档", "", "", {"wpsApp.QueryInterface()", "extend.newDocument(\"wps\")"}},
        {"新建文档", "extend.newDocument", "新建失败", {"wpsApp.QueryInterface()", "extend.newDocument(\"wps\")"}},
        {"打开文档", "", "", {"wpsApp.QueryInterface()", "extend.openDocument(\"/tmp/会议纪要.doc\", 0, \"\")"}},
        {"打开文档", "extend.openDocument", "打开失败", {"wpsApp.QueryInterface()", "extend.openDocument(\"/tmp/会议纪要.doc\", 0, \"\")"}},
        {"另存文档", "", "", {"wpsApp.QueryInterface()", "extend.saveAs(\"/tmp/会议纪要.doc\")"}},
        {"关闭文档", "", "", {"wpsApp.get_ActiveDocument()", "document.Close(-2, 0, empty)"}},
        {"关闭文档", "wpsApp.get_ActiveDocument", "", {"wpsApp.get_ActiveDocument()"}},
        {"打印文档", "", "", {"wpsApp.get_ActiveDocument()", "document.PrintOut(missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing)"}},
        {"是否保存", "", "已保存", {"wpsApp.get_ActiveDocument()", "document.get_Saved()"}},
        {"获取页数", "", "当前页数: 3", {"wpsApp.get_ActiveDocument()", "document.ComputeStatistics(2, empty)"}},
        {"设置页眉页脚", "", "", {"wpsApp.get_ActiveDocument()", "document.get_Sections()", "sections.Item(1)",
                                  "section.get_Headers()", "headers.Item(1)", "header.get_Range()", "headerRange.put_Text(\"Header\")",
                                  "section.get_Footers()", "footers.Item(1)", "footer.get_Range()", "footerRange.put_Text(\"Footer\")"}},
        {"设置页眉页脚", "wpsApp.get_ActiveDocument", "", {"wpsApp.get_ActiveDocument()"}},
        {"设置页眉页脚", "section.get_Headers", "", {"wpsApp.get_ActiveDocument()", "document.get_Sections()", "sections.Item(1)",
                                  "section.get_Headers()", "section.get_Footers()", "footers.Item(1)", "footer.get_Range()", "footerRange.put_Text(\"Footer\")"}},
        {"添加编号", "", "", {"wpsApp.get_Selection()", "selection.TypeText(\"编号一\")", "selection.get_Range()", "range.get_ListFormat()",
                             "wpsApp.get_ListGalleries()", "galleries.Item(2)", "gallery.get_ListTemplates()", "templates.Item(1)",
                             "listFormat.ApplyListTemplate(template, 2, 2, 262144)"}},
        {"添加编号", "wpsApp.get_Selection", "获取Selection对象失败", {"wpsApp.get_Selection()"}},
        {"添加编号", "selection.TypeText", "输入文字失败", {"wpsApp.get_Selection()", "selection.TypeText(\"编号一\")"}},
        {"添加编号", "range.get_ListFormat", "回去ListFormat对象失败", {"wpsApp.get_Selection()", "selection.TypeText(\"编号一\")", "selection.get_Range()", "range.get_ListFormat()"}},
        {"添加编号", "galleries.Item", "获取ListGallerie对象失败", {"wpsApp.get_Selection()", "selection.TypeText(\"编号一\")", "selection.get_Range()", "range.get_ListFormat()", "wpsApp.get_ListGalleries()", "galleries.Item(2)"}},
        {"添加编号", "listFormat.ApplyListTemplate", "添加列表失败", {"wpsApp.get_Selection()", "selection.TypeText(\"编号一\")", "selection.get_Range()", "range.get_ListFormat()",
                             "wpsApp.get_ListGalleries()", "galleries.Item(2)", "gallery.get_ListTemplates()", "templates.Item(1)",
                             "listFormat.ApplyListTemplate(template, 2, 2, 262144)"}},
        {"插入超链接", "", "", {"wpsApp.get_ActiveDocument()", "wpsApp.get_Selection()", "selection.get_Range()", "document.get_Hyperlinks()",
                               "hyperlinks.Add(range, \"/tmp/会议纪要.doc\", missing, missing, missing, missing)"}},
        {"插入超链接", "document.get_Hyperlinks", "获取Hyperlinks对象失败", {"wpsApp.get_ActiveDocument()", "wpsApp.get_Selection()", "selection.get_Range()", "document.get_Hyperlinks()"}},
        {"插入超链接", "hyperlinks.Add", "添加超链接失败", {"wpsApp.get_ActiveDocument()", "wpsApp.get_Selection()", "selection.get_Range()", "document.get_Hyperlinks()",
                               "hyperlinks.Add(range, \"/tmp/会议纪要.doc\", missing, missing, missing, missing)"}},
        {"突出显示", "", "", {"wpsApp.get_Selection()", "selection.TypeText(\"突出显示\")", "selection.get_End()", "selection.SetRange(0, 4)",
                             "selection.get_Range()", "range.put_HighlightColorIndex(7)"}},
        {"突出显示", "range.put_HighlightColorIndex", "设置突出显示失败", {"wpsApp.get_Selection()", "selection.TypeText(\"突出显示\")", "selection.get_End()", "selection.SetRange(0, 4)",
                             "selection.get_Range()", "range.put_HighlightColorIndex(7)"}},
        {"插入表格", "", "", {"wpsApp.get_ActiveDocument()", "document.get_Content()", "document.get_Tables()", "tables.Add(content, 3, 5, empty, empty)"}},
        {"插入表格", "document.get_Tables", "获取Tables对象失败", {"wpsApp.get_ActiveDocument()", "document.get_Content()", "document.get_Tables()"}},
        {"插入表格", "tables.Add", "添加表格失败", {"wpsApp.get_ActiveDocument()", "document.get_Content()", "document.get_Tables()", "tables.Add(content, 3, 5, empty, empty)"}},
        {"设置字体大小", "", "", {"wpsApp.get_Selection()", "selection.get_Font()", "font.put_Size(r4 36)", "selection.TypeText(\"字体设为36\")"}},
        {"设置字体大小", "font.put_Size", "设置字体大小失败", {"wpsApp.get_Selection()", "selection.get_Font()", "font.put_Size(r4 36)"}},
        {"插入椭圆", "", "", {"wpsApp.get_ActiveDocument()", "document.get_Shapes()", "shapes.AddShape(9, r4 150, r4 122, r4 118, r4 83, empty)"}},
        {"插入椭圆", "document.get_Shapes", "获取shapes对象失败", {"wpsApp.get_ActiveDocument()", "document.get_Shapes()"}},
        {"插入椭圆", "shapes.AddShape", "添加图形失败", {"wpsApp.get_ActiveDocument()", "document.get_Shapes()", "shapes.AddShape(9, r4 150, r4 122, r4 118, r4 83, empty)"}},
    };
    runCommandTable(cases);
}

TEST_F(WordWindowTest, CancelledDialogsAbortTheirCommands)
{
    auto window = started();
    chosenFile.clear();
    ModalWatcher watcher;
    for (const char *name : {"打开文档", "另存文档", "插入超链接"})
        window->slotButtonClick(QString::fromUtf8(name));
    // Each entry has the kind of dialog and its title, so this also checks that saving asks with a
    // save dialog and the other two with an open one.
    EXPECT_EQ(chooserCalls, (QStringList{"open 打开文档", "save 保存文档", "open 选择一个文件"}));
    // Filtered by the call that does the work, so lookups made before the dialog are tolerated.
    EXPECT_TRUE(office.log().filter("openDocument").isEmpty());
    EXPECT_TRUE(office.log().filter("saveAs").isEmpty());
    EXPECT_TRUE(office.log().filter("hyperlinks.Add").isEmpty());
    // Cancelling is the user's choice and not a failure, so no failure box may appear.
    EXPECT_TRUE(watcher.texts().isEmpty());
}

TEST_F(WordWindowTest, UnsavedDocumentSaysSo)
{
    auto window = started();
    // Overrides the suite's usual answer, with which the same command says "已保存" in the command
    // table.
    office.setValue("document", "get_Saved", KVariant::boolean(false));
    ModalWatcher watcher;
    window->getSaved();
    EXPECT_EQ(watcher.texts(), QStringList{"未保存"});
}

} // namespace
