// The embedded spreadsheet and presentation windows against the scripted
// suite: what differs from the word processor, and every command with a
// failing step, its box or debug line and its calls.
#include "officefixture.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace {

// Runs the two embedded windows against the scripted suite and checks the traces they leave: the
// suite's call log, the message boxes and the debug lines. A test gets its window by calling
// initApp() itself or from started(), then triggers commands by button text or calls the slot
// directly. Comparisons with the whole log pin down the order of the calls, while filtered ones
// tolerate unrelated lookups. Commands with failing steps are table rows handed to
// runCommandTable(). The fixture's office, chosenFile and debugLines() are shared state, so they
// are set or cleared before the command whose effect is read.
TEST_F(SheetWindowTest, StartsTheSpreadsheetAndQuitsInItsOrder)
{
    EtMainWindow window;
    window.initApp();
    // Entry 0 is skipped, and the next three must come in this order: path, arguments,
    // application. The count of 7 includes the closing null after six strings. The last three
    // strings are the container's window id, width and height, read from the live widget because
    // they differ from run to run.
    EXPECT_EQ(office.log().mid(1, 3),
              (QStringList{"et.setProcessPath(\"/opt/kingsoft/wps-office/office6/et\")",
                           QStringLiteral("et.setProcessArgs(7: \"-shield\" \"-multiply\" \"-x11embed\" \"%1\" \"%2\" \"%3\" null)")
                               .arg(window.container()->winId())
                               .arg(window.container()->width())
                               .arg(window.container()->height()),
                           "et.getEtApplication()"}));
    // Drops the start's calls, so the comparison below can demand that closing makes exactly one
    // call.
    office.clearLog();
    window.slotButtonClick("关闭ET");
    // Quit takes no arguments here, while the word processor's takes three empty ones.
    EXPECT_EQ(office.log(), QStringList{"etApp.Quit()"});
    EXPECT_FALSE(window.hasApplication());
    // The window object is still alive at this point, so the references must be given back by the
    // close command itself and not by the destructor.
    EXPECT_EQ(office.outstandingReferences(), 0);
}

// Repeats each command to show that it alternates between two opposite calls instead of sending
// the same one again.
TEST_F(SheetWindowTest, TogglesAndBackupFlags)
{
    auto window = started();
    window->slotButtonClick("合并取消单元格");
    window->slotButtonClick("合并取消单元格");
    window->setOrientation();
    window->setOrientation();
    // Three calls show a full turn and the start of the next: false, true, false. Two would not
    // show that the flag comes back to its first value.
    window->forceBackUpEnabled();
    window->forceBackUpEnabled();
    window->forceBackUpEnabled();
    // The pattern drops the lookups of cells and page setup and keeps the setters. "Merge" also
    // matches inside "UnMerge", so both halves of the first toggle are kept, still in the order
    // they were made.
    EXPECT_EQ(office.log().filter(QRegularExpression("Merge|Orientation|ForceBackup")),
              (QStringList{"cells.Merge(true)", "cells.UnMerge()", "setup.put_Orientation(2)", "setup.put_Orientation(1)",
                           "etEx.put_ForceBackupEnable(false)", "etEx.put_ForceBackupEnable(true)",
                           "etEx.put_ForceBackupEnable(false)"}));
}

TEST_F(SheetWindowTest, PagesProtectionAndHotKey)
{
    auto window = started();
    // Stands ready before the page count is asked for, because the box's text is read straight
    // after the slot returns.
    ModalWatcher watcher;
    window->getPagesNum();
    EXPECT_EQ(watcher.texts(), QStringList{"当前页数: 1"}); // no page breaks
    window->slotButtonClick("文档保护");
    window->slotButtonClick("取消保护");
    // Case must be ignored: "sheet.Protect" has a capital P and "sheet.Unprotect" a small one, so
    // a case-sensitive filter would lose the first call. Both must carry the same password. The 15
    // optional arguments of Protect are sent as "missing", which the log keeps apart from "empty".
    EXPECT_EQ(office.log().filter("protect", Qt::CaseInsensitive),
              (QStringList{"sheet.Protect(\"123\", missing, missing, missing, missing, missing, missing, missing, missing, "
                           "missing, missing, missing, missing, missing, missing, missing)",
                           "sheet.Unprotect(\"123\", 2052)"}));
    window->disableSaveAsHotKey();
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    // The filter is called directly with a made-up key press on an unrelated object, so neither
    // focus nor an event loop is needed. By Qt's convention, true means that the event is
    // swallowed and does not reach its target.
    EXPECT_TRUE(window->etWindow()->eventFilter(&target, &press));
}

// Checks rows made of a button text, the step made to fail, the expected box text and the expected
// calls. An empty second field means that nothing fails, and an empty third one that no box is
// expected. The failing call is itself logged, so a failure row ends with it: when "sheets.Add"
// fails, the list still has the Add call as its last entry.
TEST_F(SheetWindowTest, CommandTable)
{
    // The chart command begins with these two calls in all four of its rows, so the rows append
    // only what follows them.
    const QStringList histogramStart = {"etApp.get_ActiveSheet()", "sheet.get_Range(\"O3\", empty)"};
    // A failing step may include its arguments. "sheet.get_Range(\"N4\", empty)" lets the earlier
    // lookup of O3 succeed and fails the later one, where the bare member name would not tell them
    // apart. Type marks such as i8 and r4 are part of the compared text. In the row that adds a
    // worksheet, the count is read first and 3 is then used as the index of the last sheet, which
    // is passed to Add as the neighbour of the new one.
    const std::vector<CommandCase> cases = {
        {"新建文档", "", "", {"workbooks.Add(empty, 2052)", "newBook.Activate(2052)"}},
        {"新建文档", "workbooks.Add", "新建失败", {"workbooks.Add(empty, 2052)"}},
        {"打开文档", "", "", {"workbooks._Open(\"/tmp/会议纪要.doc\", empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, 2052)", "openedBook.Activate(2052)"}},
        {"打开文档", "workbooks._Open", "打开失败", {"workbooks._Open(\"/tmp/会议纪要.doc\", empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, empty, 2052)"}},
        {"另存文档", "book._SaveAs", "另存失败", {"etApp.get_ActiveWorkbook()", "book._SaveAs(\"/tmp/会议纪要.doc\", empty, empty, empty, empty, empty, 1, empty, empty, empty, empty, 2052)"}},
        {"是否已保存", "", "已保存", {"etApp.get_ActiveWorkbook()", "book.get_Saved(0)"}},
        {"单元格设值", "", "", {"etApp.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"D10\")", "cells.put_Value(10, 2052, \"kingsoft\")"}},
        {"单元格设值", "sheet.get_Range", "获取A1:D10失败", {"etApp.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"D10\")"}},
        {"设置行高列宽", "", "", {"etApp.get_Selection(2052)", "chosen.put_RowHeight(20)", "chosen.put_ColumnWidth(20)"}},
        {"设置字号", "", "", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"A1\")", "cells.get_Font()", "cellFont.put_Size(36)"}},
        {"设置字号", "book.get_ActiveSheet", "获取Worksheet对象失败", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()"}},
        {"设置字号", "cellFont.put_Size", "设置字体大小失败", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"A1\")", "cells.get_Font()", "cellFont.put_Size(36)"}},
        {"添加工作表", "", "", {"etApp.get_Sheets()", "sheets.get_Count()", "sheets.get_Item(i8 3)", "sheets.Add(empty, lastSheet, 1, i8 -4167, 0)"}},
        {"添加工作表", "sheets.Add", "新建工作表失败", {"etApp.get_Sheets()", "sheets.get_Count()", "sheets.get_Item(i8 3)", "sheets.Add(empty, lastSheet, 1, i8 -4167, 0)"}},
        {"新建批注", "cell.AddComment", "新建批注失败", {"etApp.get_ActiveCell()", "cell.AddComment(\"新建批注\")"}},
        {"设置打印区域", "", "", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"G12\")", "cells.Select()", "sheet.get_PageSetup()", "setup.put_PrintArea(\"$A$1:$G$12\")"}},
        {"设置打印区域", "cells.Select", "选中对象失败", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Range(\"A1\", \"G12\")", "cells.Select()"}},
        {"插入图片", "", "", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Shapes()", "sheetShapes.AddPicture(\"/tmp/会议纪要.doc\", 1, 1, r4 0, r4 0, r4 100, r4 100)"}},
        {"插入图片", "sheetShapes.AddPicture", "插入图片失败", {"etApp.get_ActiveWorkbook()", "book.get_ActiveSheet()", "sheet.get_Shapes()", "sheetShapes.AddPicture(\"/tmp/会议纪要.doc\", 1, 1, r4 0, r4 0, r4 100, r4 100)"}},
        {"插入图表", "cells.put_Value", "O3单元格设置值失败", histogramStart + QStringList{"cells.put_Value(10, 0, \"Item1\")"}},
        {"插入图表", "sheet.get_Range(\"N4\", empty)", "获取Range失败", histogramStart + QStringList{"cells.put_Value(10, 0, \"Item1\")", "sheet.get_Range(\"N4\", empty)"}},
        {"插入图表", "", "", histogramStart + QStringList{"cells.put_Value(10, 0, \"Item1\")", "sheet.get_Range(\"N4\", empty)", "cells.put_Value(10, 0, 3)",
                                                           "sheet.get_Range(\"N3\", empty)", "cells.put_Value(10, 0, \"Item2\")", "sheet.get_Range(\"O4\", empty)", "cells.put_Value(10, 0, 4)",
                                                           "sheet.get_Range(\"N3:O4\", empty)", "cells.Select()", "sheet.get_Shapes()", "sheetShapes.AddChart(51, 0, 0, 480, 320)"}},
        {"插入图表", "sheetShapes.AddChart", "获取Spape对象失败", histogramStart + QStringList{"cells.put_Value(10, 0, \"Item1\")", "sheet.get_Range(\"N4\", empty)", "cells.put_Value(10, 0, 3)",
                                                           "sheet.get_Range(\"N3\", empty)", "cells.put_Value(10, 0, \"Item2\")", "sheet.get_Range(\"O4\", empty)", "cells.put_Value(10, 0, 4)",
                                                           "sheet.get_Range(\"N3:O4\", empty)", "cells.Select()", "sheet.get_Shapes()", "sheetShapes.AddChart(51, 0, 0, 480, 320)"}},
    };
    // Without a second argument the third field is compared with message boxes; the presentation's
    // debug line table has to ask for the other kind.
    runCommandTable(cases);
}

TEST_F(SheetWindowTest, CancelledDialogsAbortTheirCommands)
{
    auto window = started();
    // An empty name makes the file chooser behave as if the user had cancelled it.
    chosenFile.clear();
    for (const char *name : {"打开文档", "另存文档", "插入图片"})
        window->slotButtonClick(QString::fromUtf8(name));
    window->exportPdf();
    // Three buttons and the PDF export make four questions, so each command did get as far as its
    // dialog. Without this count, the check below would also pass for commands that did nothing at
    // all.
    EXPECT_EQ(chooserCalls.size(), 4);
    // Filtered instead of compared with an empty log, so lookups made before the dialog do no
    // harm. What must be absent is any call that would open, save, insert or export.
    EXPECT_TRUE(office.log().filter(QRegularExpression("_Open|_SaveAs|AddPicture|ExportAsFixedFormat")).isEmpty());
}

TEST_F(PresentationWindowTest, StartsWithSixArgumentsAndQuitsInItsOrder)
{
    WPPMainWindow window;
    window.initApp();
    // The count is 6 because no closing null follows the strings, unlike the 7 of the spreadsheet.
    // value() gives an empty string if the log is too short, so a broken start fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(office.log().value(2),
              QStringLiteral("wpp.setProcessArgs(6: \"-shield\" \"-multiply\" \"-x11embed\" \"%1\" \"%2\" \"%3\")")
                  .arg(window.container()->winId())
                  .arg(window.container()->width())
                  .arg(window.container()->height()));
    office.clearLog();
    window.slotButtonClick("关闭WPP");
    EXPECT_EQ(office.log(), QStringList{"wppApp.Quit()"});
    // As with the spreadsheet, closing must release what the window held while the window itself
    // lives on.
    EXPECT_EQ(office.outstandingReferences(), 0);
}

TEST_F(PresentationWindowTest, BackupAndPrintEventWriteTheirLines)
{
    auto window = started();
    window->forceBackUpEnabled();
    window->regiestPrintAfterEvent();
    // Both commands report through debug lines here, in the order they were called; for the
    // registration, the word processor shows a box instead.
    EXPECT_EQ(debugLines(), (QStringList{"ForceBackUpEnabledSlot", "registerEvent succes"}));
    EXPECT_EQ(office.log().filter("registerEvent"), QStringList{"wpp.registerEvent(wppEx, DocumentAfterPrint)"});
    // Pairs the print range reported by the page object with the line the callback must write. The
    // values 1, 2 and 3 have labels of their own, and 7 gives the fourth.
    const struct {
        int range;
        const char *line;
    } ranges[] = {{1, "全选 1-3"}, {2, "选中 1-3"}, {3, "当前 1-3"}, {7, "选定范围 1-3"}};
    // The page text stays the same for all four rows, so a changed line can come only from the
    // range.
    office.setValue("page", "get_PrintOutPages", KVariant::text("1-3"));
    for (const auto &r : ranges) {
        // Clears the previous row's line, as the comparison below expects exactly one.
        debugLines().clear();
        office.setValue("page", "get_PrintOutRange", KVariant::i4(r.range));
        // This event has no flags to answer, so both flag pointers are null. The callback reads
        // range and pages from the "page" object: range 2 with pages "1-3" must give "选中 1-3".
        office.fire("DocumentAfterPrint", nullptr, nullptr, "presentation", "page");
        EXPECT_EQ(debugLines(), QStringList{QString::fromUtf8(r.line)});
    }
    debugLines().clear();
    // If the range can't be read, the callback must stay silent and not write a line with a label
    // it made up.
    office.fail("page", "get_PrintOutRange");
    office.fire("DocumentAfterPrint", nullptr, nullptr, "presentation", "page");
    EXPECT_TRUE(debugLines().isEmpty());
}

TEST_F(PresentationWindowTest, DebugLineCommands)
{
    // Texts are compared as they stand, including the two spaces in "Save  ok". The same failing
    // step may be reported differently by command: without an active presentation, saving writes
    // "Save erro" while printing to PDF expects no text. A new document also gets its first slide,
    // so its success row has three calls and its failure row stops after the first.
    const std::vector<CommandCase> cases = {
        {"新建文档", "", "New ok", {"presentations.Add(1)", "newPresentation.get_Slides()", "newSlides.Add(1, 1)"}},
        {"新建文档", "presentations.Add", "New fail", {"presentations.Add(1)"}},
        {"打开文档", "", "open ok", {"presentations.Open(\"/tmp/会议纪要.doc\", 0, 0, -1)"}},
        {"打开文档", "presentations.Open", "open fail", {"presentations.Open(\"/tmp/会议纪要.doc\", 0, 0, -1)"}},
        {"另存文档", "", "Save  ok", {"wppApp.get_ActivePresentation()", "presentation.SaveAs(\"/tmp/会议纪要.doc\", 1, -2)"}},
        {"另存文档", "presentation.SaveAs", "Save  fail", {"wppApp.get_ActivePresentation()", "presentation.SaveAs(\"/tmp/会议纪要.doc\", 1, -2)"}},
        {"另存文档", "wppApp.get_ActivePresentation", "Save erro", {"wppApp.get_ActivePresentation()"}},
        {"打印到pdf", "", "PrintOut succes", {"wppApp.get_ActivePresentation()", "presentation.get_PrintOptions()", "printOptions.put_OutputType(1)", "presentation.PrintOut(-1, -1, \"/tmp/会议纪要.doc\", 0, -99)"}},
        {"打印到pdf", "wppApp.get_ActivePresentation", "", {"wppApp.get_ActivePresentation()"}},
        {"插入图片", "", "InsertPicture: true", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)", "slide.get_Shapes()", "slideShapes.AddPicture(\"/tmp/会议纪要.doc\", -1, -1, r4 20, r4 20, r4 500, r4 500)"}},
        {"插入图片", "slides.Item", "can not get Slide 1", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)"}},
        {"插入图片", "slideShapes.AddPicture", "can not insert picture", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)", "slide.get_Shapes()", "slideShapes.AddPicture(\"/tmp/会议纪要.doc\", -1, -1, r4 20, r4 20, r4 500, r4 500)"}},
    };
    // Tells the runner to look for the third field among the debug lines instead of the boxes.
    runCommandTable(cases, Report::DebugLine);
}

TEST_F(PresentationWindowTest, BoxCommands)
{
    // The way from the active window to the shapes of the selected slide, shared by the sound and
    // text box commands.
    const QStringList selected = {"wppApp.get_ActiveWindow()", "docWindow.get_Selection()", "selection.get_SlideRange()", "slideRange.get_Shapes()"};
    // In the section row, the index and the number in the title are both 3 and must agree. The
    // hyperlink rows show that steps are not undone: when put_TextToDisplay fails, put_Address has
    // already been made and no call reverts it. Failure texts belong to the command and not to the
    // step, so a failing get_ActiveWindow has one text for sound and another for the text box.
    const std::vector<CommandCase> cases = {
        {"添加幻灯片", "", "", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Add(1, 12)"}},
        {"开始播放", "", "", {"wppApp.get_ActivePresentation()", "presentation.get_SlideShowSettings()", "show.Run()"}},
        {"新增节", "", "", {"wppApp.get_ActivePresentation()", "presentation.get_SectionProperties()", "sections.get_Count()", "sections.AddSection(3, \"新增节 3\")"}},
        {"新增节", "sections.get_Count", "获取节数量失败", {"wppApp.get_ActivePresentation()", "presentation.get_SectionProperties()", "sections.get_Count()"}},
        {"新增节", "presentation.get_SectionProperties", "回球SectionProperties对象失败", {"wppApp.get_ActivePresentation()", "presentation.get_SectionProperties()"}},
        {"插入超链接", "", "", {"wppApp.get_ActiveWindow()", "docWindow.get_Selection()", "selection.get_TextRange()", "text.get_ActionSettings()", "actions.Item(1)", "action.get_Hyperlink()",
                               "link.put_Address(\"/tmp/会议纪要.doc\")", "link.put_TextToDisplay(\"/tmp/会议纪要.doc\")", "text.Characters(1, 0)", "characters.put_Text(\"/tmp/会议纪要.doc\")"}},
        {"插入超链接", "link.put_TextToDisplay", "设置显示文本失败", {"wppApp.get_ActiveWindow()", "docWindow.get_Selection()", "selection.get_TextRange()", "text.get_ActionSettings()", "actions.Item(1)", "action.get_Hyperlink()",
                               "link.put_Address(\"/tmp/会议纪要.doc\")", "link.put_TextToDisplay(\"/tmp/会议纪要.doc\")"}},
        {"插入音频", "", "", selected + QStringList{"rangeShapes.AddMediaObject(\"/tmp/会议纪要.doc\", r4 300, r4 300, r4 50, r4 50)", "sound.Select(-1)"}},
        {"插入音频", "wppApp.get_ActiveWindow", "获取DocumentWind对象失败", {"wppApp.get_ActiveWindow()"}},
        {"插入音频", "rangeShapes.AddMediaObject", "添加音频文件失败", selected + QStringList{"rangeShapes.AddMediaObject(\"/tmp/会议纪要.doc\", r4 300, r4 300, r4 50, r4 50)"}},
        {"设置幻灯片大小", "", "", {"wppApp.get_ActivePresentation()", "presentation.get_PageSetup()", "pageSetup.put_SlideSize(4)"}},
        {"设置幻灯片大小", "pageSetup.put_SlideSize", "设置幻灯片大小失败", {"wppApp.get_ActivePresentation()", "presentation.get_PageSetup()", "pageSetup.put_SlideSize(4)"}},
        {"插入文本框", "", "", selected + QStringList{"rangeShapes.AddTextbox(1, r4 100, r4 100, r4 480, r4 320)", "textbox.get_TextFrame()", "frame.get_TextRange()", "boxText.put_Text(\"插入文本框\")"}},
        {"插入文本框", "wppApp.get_ActiveWindow", "获取DocumentWindow对象失败", {"wppApp.get_ActiveWindow()"}},
        {"插入文本框", "frame.get_TextRange", "获取TextRange对象失败", selected + QStringList{"rangeShapes.AddTextbox(1, r4 100, r4 100, r4 480, r4 320)", "textbox.get_TextFrame()", "frame.get_TextRange()"}},
        {"插入表格", "", "", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)", "slide.get_Shapes()", "slideShapes.AddTable(4, 5, r4 10, r4 10, r4 500, r4 200)"}},
        {"插入表格", "slides.Item", "获取Slide对象失败", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)"}},
        {"插入表格", "slideShapes.AddTable", "添加表格对象失败", {"wppApp.get_ActivePresentation()", "presentation.get_Slides()", "slides.Item(1)", "slide.get_Shapes()", "slideShapes.AddTable(4, 5, r4 10, r4 10, r4 500, r4 200)"}},
    };
    runCommandTable(cases);
}

TEST_F(PresentationWindowTest, CancelledPrintPrintsNothing)
{
    auto window = started();
    // Both commands below need a file name, and an empty one counts as a cancelled dialog.
    chosenFile.clear();
    window->slotButtonClick("打印到pdf");
    window->slotButtonClick("插入图片");
    EXPECT_TRUE(office.log().filter(QRegularExpression("PrintOut|AddPicture")).isEmpty());
}

} // namespace
