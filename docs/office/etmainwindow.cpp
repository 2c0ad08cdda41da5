/*
 * Drives an embedded spreadsheet program through its automation interface. The constant
 * kSpreadsheet describes the program to the shared base classes: how to start it, how to quit it
 * and which events to hook. Button names reach slotButtonClick, whose table leads to one method
 * per command. A command walks from the application or its open-workbooks collection down to the
 * object it needs, calls operations there by name, and reports many of the failures in a box.
 * Objects are held in ks_stdptr locals, so their references are released when the command returns.
 */
#include "etmainwindow.h"

namespace {

// State that can change, kept outside the constant description, which holds only its address. Both
// windows are built from the same description and so refer to the same flags.
OfficeRunFlags spreadsheetFlags;

// The values are matched to the members of OfficeKind by position, so their order must follow that
// type. The quit steps are listed as the collection first, then the extended interface, Quit
// itself, the application and last the client. The event functions go through reinterpret_cast, so
// the compiler will not notice if a callback's parameters stop matching what the suite passes.
const OfficeKind kSpreadsheet = {
    "et",
    createEtRpcInstance,
    "/opt/kingsoft/wps-office/office6/et",
    7,
    &IKRpcClient::getEtApplication,
    "get_Workbooks",
    &wpsapiex::IID__EtApplicationEx,
    true,  // the new container stretches
    false, // Quit()
    {QuitStep::ReleaseCollection, QuitStep::ReleaseExtended, QuitStep::Quit, QuitStep::ReleaseApplication,
     QuitStep::ForgetClient},
    false, // the destructor deletes the container later
    "Standard",
    false, // the backup flag turns at every call
    {&DIID_AppEvents, u"WorkbookBeforeClose", reinterpret_cast<OfficeEventFunction>(&wpsWorkbookBeforeCloseCallback),
     u"WorkbookBeforeSave", reinterpret_cast<OfficeEventFunction>(&wpsWorkbookBeforeSaveCallback)},
    &spreadsheetFlags,
};

// The Windows locale identifier for simplified Chinese (0x0804), passed to the operations here
// that take a locale.
constexpr std::int32_t kChinese = 2052;

KVariant chineseLocale() { return KVariant::i4(kChinese); }
KVariant cell(const char *reference) { return KVariant::text(QString::fromLatin1(reference)); }

} // namespace

HRESULT wpsWorkbookBeforeCloseCallback(etapi::_Workbook *, short *cancel)
{
    // Zero lets the close go ahead; the suite may pass no flag at all, hence the test.
    if (cancel)
        *cancel = 0;
    postOfficeBox(QStringLiteral("关闭回调"));
    return S_OK;
}

// Only announces the save: both flags stay as the suite set them, so the callback neither cancels
// the save nor changes how it is done.
HRESULT wpsWorkbookBeforeSaveCallback(etapi::_Workbook *, short *, short *)
{
    postOfficeBox(QStringLiteral("保存回调"));
    return S_OK;
}

ETWindow::ETWindow(QWidget *parent) : HotKeyContainer(kSpreadsheet, parent) {}

// The container is created without a parent and handed to the base class. It must be an ETWindow,
// because etWindow() casts container_ to that type without a check.
EtMainWindow::EtMainWindow(QWidget *parent) : OfficeDocumentWindow(kSpreadsheet, new ETWindow(nullptr), parent) {}

void EtMainWindow::slotButtonClick(const QString &name)
{
    // Built once, at the first click, and shared by all windows. The keys must equal the incoming
    // names exactly. Some commands, such as saveDoc, getPagesNum and exportPdf, have no entry and
    // can only be called directly.
    static const OfficeCommandTable<EtMainWindow> s_operationFunMap = {
        {"初始化", &EtMainWindow::initApp},
        {"新建文档", &EtMainWindow::newDoc},
        {"打开文档", &EtMainWindow::openDoc},
        {"另存文档", &EtMainWindow::saveAs},
        {"隐藏工具栏", &EtMainWindow::hideToolBar},
        {"隐藏按钮", &EtMainWindow::hideToolBtn},
        {"是否已保存", &EtMainWindow::getSaved},
        {"文档保护", &EtMainWindow::protect},
        {"取消保护", &EtMainWindow::unProtect},
        {"注册关闭事件", &EtMainWindow::registerCloseEvent},
        {"注册保存事件", &EtMainWindow::registerSaveEvent},
        {"关闭ET", &EtMainWindow::closeApp},
        {"单元格设值", &EtMainWindow::setRangeValue},
        {"合并取消单元格", &EtMainWindow::rangeMerge},
        {"设置行高列宽", &EtMainWindow::setHeigthWidth},
        {"设置字号", &EtMainWindow::FontSize},
        {"添加工作表", &EtMainWindow::AddSheet},
        {"新建批注", &EtMainWindow::AddComment},
        {"设置打印区域", &EtMainWindow::PrintArea},
        {"插入图片", &EtMainWindow::InsertPic},
        {"插入图表", &EtMainWindow::InsertHistogram},
    };
    s_operationFunMap.run(this, name);
}

// The status of the lookup is dropped: a null pointer is the sole sign that there is no workbook,
// so callers test the result before using it. activeSheet works the same way.
kfc::ks_stdptr<OfficeObject> EtMainWindow::activeWorkbook() const
{
    kfc::ks_stdptr<OfficeObject> workbook;
    officeGet(application_.get(), "get_ActiveWorkbook", &workbook);
    return workbook;
}

kfc::ks_stdptr<OfficeObject> EtMainWindow::activeSheet() const
{
    kfc::ks_stdptr<OfficeObject> sheet;
    officeGet(application_.get(), "get_ActiveSheet", &sheet);
    return sheet;
}

void EtMainWindow::protect()
{
    if (const auto sheet = activeSheet()) {
        const KVariant missing = KVariant::missing();
        // Arguments go by position: after the password come fifteen optional ones, each marked as
        // missing so that the suite applies its own default. The count has to stay at sixteen in
        // all.
        officeCall(sheet.get(), "Protect", {KVariant::text(protectionPassword()), missing, missing, missing, missing,
                                            missing, missing, missing, missing, missing, missing, missing, missing,
                                            missing, missing, missing});
    }
    focusContainer();
}

void EtMainWindow::unProtect()
{
    // Uses the same protectionPassword() as protect(), which is what makes the sheet open again.
    if (const auto sheet = activeSheet())
        officeCall(sheet.get(), "Unprotect", {KVariant::text(protectionPassword()), chineseLocale()});
    focusContainer();
}

void EtMainWindow::disableSaveAsHotKey() { etWindow()->addHotKey(QStringLiteral("ctrl+s"), false); }

void EtMainWindow::newDoc()
{
    if (collection_) {
        kfc::ks_stdptr<OfficeObject> workbook;
        // Compared with 0 instead of tested with FAILED, so a positive status such as S_FALSE (1)
        // is reported as a failure too.
        if (officeCall(collection_.get(), "Add", {KVariant(), chineseLocale()}, &workbook) != 0)
            box(QStringLiteral("新建失败"));
        else if (workbook)
            officeCall(workbook.get(), "Activate", {chineseLocale()});
    }
    focusContainer();
}

void EtMainWindow::openDoc()
{
    // Without the collection nothing could be opened, so the user is not asked for a file.
    if (!collection_)
        return focusContainer();
    const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("打开文档"));
    if (fileName.isEmpty())
        return;
    kfc::ks_stdptr<OfficeObject> workbook;
    const KVariant e;
    // The file name is first and the locale last; the twelve empty values between them hold the
    // places of the options and must not be dropped. Here only a negative status counts as
    // failure.
    if (FAILED(officeCall(collection_.get(), "_Open",
                          {KVariant::text(fileName), e, e, e, e, e, e, e, e, e, e, e, e, chineseLocale()}, &workbook)))
        box(QStringLiteral("打开失败"));
    else if (workbook)
        officeCall(workbook.get(), "Activate", {chineseLocale()});
    focusContainer();
}

void EtMainWindow::saveDoc()
{
    const auto workbook = activeWorkbook();
    if (workbook && FAILED(officeCall(workbook.get(), "Save", {chineseLocale()})))
        box(QStringLiteral("保存失败"));
    focusContainer();
}

void EtMainWindow::saveAs()
{
    const auto workbook = activeWorkbook();
    if (!workbook)
        return focusContainer();
    const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存文档"));
    if (fileName.isEmpty())
        return; // cancelled: nothing is saved under an empty name
    const KVariant e;
    // File name, format, two passwords, read-only advice, backup, access
    // mode, conflicts, recent files, code page, visual layout, locale.
    if (officeCall(workbook.get(), "_SaveAs",
                   {KVariant::text(fileName), e, e, e, e, e, KVariant::i4(1), e, e, e, e, chineseLocale()})
        != 0)
        box(QStringLiteral("另存失败"));
    focusContainer();
}

void EtMainWindow::getSaved()
{
    const auto workbook = activeWorkbook();
    KVariant saved;
    // The answer comes back through the last argument, while the fourth, for a returned object,
    // stays null. If the call fails no box appears, so a failure is not mistaken for "not saved".
    if (workbook && !FAILED(officeCall(workbook.get(), "get_Saved", {KVariant::i4(0)}, nullptr, &saved)))
        box(saved.toBool() ? QStringLiteral("已保存") : QStringLiteral("未保存"));
    focusContainer();
}

void EtMainWindow::getPagesNum()
{
    kfc::ks_stdptr<OfficeObject> across, down;
    const auto sheet = activeSheet();
    officeGet(sheet.get(), "get_HPageBreaks", &across);
    officeGet(sheet.get(), "get_VPageBreaks", &down);
    if (across && down) {
        KVariant h, v;
        officeCall(across.get(), "get_Count", {}, nullptr, &h);
        officeCall(down.get(), "get_Count", {}, nullptr, &v);
        // Breaks separate pages, so each direction has one page more than it has breaks, and the
        // two directions multiply. Two horizontal breaks and one vertical give (2 + 1) * (1 + 1) =
        // 6 pages.
        box(QStringLiteral("当前页数: %1").arg((h.toInt() + 1) * (v.toInt() + 1)));
    }
    focusContainer();
}

void EtMainWindow::FontSize()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> workbook, sheet, range, font;
        // Each step needs the object fetched by the one before. The && chain stops at the first
        // failure, so a later step never runs on an object that was not obtained, and each step
        // brings its own message.
        return fetched(application_.get(), "get_ActiveWorkbook", &workbook, "获取workbook对象失败")
            && fetched(workbook.get(), "get_ActiveSheet", &sheet, "获取Worksheet对象失败")
            && fetched(sheet.get(), "get_Range", &range, "获取Range对象失败", {cell("A1"), cell("A1")})
            && fetched(range.get(), "get_Font", &font, "获取Font对象失败")
            && succeeded(officeCall(font.get(), "put_Size", {KVariant::i4(36)}), "设置字体大小失败");
    });
}

void EtMainWindow::AddSheet()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> sheets, last;
        if (!fetched(application_.get(), "get_Sheets", &sheets, "获取Sheets对象失败"))
            return false;
        KVariant count;
        officeCall(sheets.get(), "get_Count", {}, nullptr, &count);
        // Items count from 1, so the count is also the index of the last sheet: with three sheets,
        // item 3. Add takes the sheet to insert before and then the one to insert after; the first
        // stays empty, so the new sheet lands at the end.
        return fetched(sheets.get(), "get_Item", &last, "获取Worksheet对象失败", {KVariant::i8(count.toInt())})
            && succeeded(officeCall(sheets.get(), "Add",
                                    {KVariant(), KVariant::object(last.get()), KVariant::i4(1), KVariant::i8(-4167),
                                     KVariant::i4(0)}),
                         "新建工作表失败");
    });
}

void EtMainWindow::AddComment()
{
    applicationCommand([this] {
        // Works on whichever cell is active at the time, unlike the commands with a fixed range.
        kfc::ks_stdptr<OfficeObject> activeCell;
        return fetched(application_.get(), "get_ActiveCell", &activeCell, "获取Range对象失败")
            && succeeded(officeCall(activeCell.get(), "AddComment", {KVariant::text(QStringLiteral("新建批注"))}),
                         "新建批注失败");
    });
}

void EtMainWindow::PrintArea()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> workbook, sheet, range, setup;
        if (!fetched(application_.get(), "get_ActiveWorkbook", &workbook, "获取Workbook对象失败"))
            return false;
        officeGet(workbook.get(), "get_ActiveSheet", &sheet);
        // A missing sheet ends the command without a message of its own, since officeGet is used
        // above in place of fetched. The range is selected as well as set as print area, so the
        // user sees what will print; the setup wants the area as an absolute address in text form.
        return sheet && fetched(sheet.get(), "get_Range", &range, "获取Range对象失败", {cell("A1"), cell("G12")})
            && succeeded(officeCall(range.get(), "Select"), "选中对象失败")
            && fetched(sheet.get(), "get_PageSetup", &setup, "获取PageSetup对象失败")
            && succeeded(officeCall(setup.get(), "put_PrintArea", {cell("$A$1:$G$12")}), "设置打印区域失败");
    });
}

void EtMainWindow::InsertPic()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> workbook, sheet, shapes;
        if (!fetched(application_.get(), "get_ActiveWorkbook", &workbook, "获取Workbook对象失败")
            || !fetched(workbook.get(), "get_ActiveSheet", &sheet, "获取Worksheet对象失败")
            || !fetched(sheet.get(), "get_Shapes", &shapes, "获取Shapes对象失败"))
            return false;
        // Asked only after the shapes are at hand, so the user does not pick a file that could not
        // be inserted.
        const QString fileName = chooseFile(false, this, QStringLiteral("选择一个文件"));
        if (fileName.isEmpty())
            return false; // cancelled: no picture from an empty name
        // The last four values are left, top, width and height: the picture goes to the sheet's
        // top left corner and is scaled to 100 by 100, whatever its own proportions.
        return succeeded(officeCall(shapes.get(), "AddPicture",
                                    {KVariant::text(fileName), KVariant::i4(1), KVariant::i4(1), KVariant::r4(0),
                                     KVariant::r4(0), KVariant::r4(100), KVariant::r4(100)}),
                         "插入图片失败");
    });
}

void EtMainWindow::InsertHistogram()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> sheet;
        if (!fetched(application_.get(), "get_ActiveSheet", &sheet, "获取Worksheet对象失败"))
            return false;
        // Fills the block N3:O4 that the chart is drawn from: "Item2" over 3 in column N and
        // "Item1" over 4 in column O. Each entry carries its own two failure texts.
        const struct {
            const char *cell;
            KVariant value;
            const char *rangeFailure;
            const char *valueFailure;
        } cells[] = {
            {"O3", KVariant::text(QStringLiteral("Item1")), "获取Range对象失败", "O3单元格设置值失败"},
            {"N4", KVariant::i4(3), "获取Range失败", "N4单元格设置值失败"},
            {"N3", KVariant::text(QStringLiteral("Item2")), "获取Range对象失败", "N3单元格设置值失败"},
            {"O4", KVariant::i4(4), "获取Range对象失败", "O4单元格设置值失败"},
        };
        for (const auto &entry : cells) {
            kfc::ks_stdptr<OfficeObject> range;
            // A failure ends the command at once; cells written in earlier rounds keep their
            // values.
            if (!fetched(sheet.get(), "get_Range", &range, entry.rangeFailure, {cell(entry.cell), KVariant()})
                || !succeeded(officeCall(range.get(), "put_Value", {KVariant::i4(10), KVariant::i4(0), entry.value}),
                              entry.valueFailure))
                return false;
        }
        kfc::ks_stdptr<OfficeObject> data, shapes;
        if (!fetched(sheet.get(), "get_Range", &data, "获取Range对象失败", {cell("N3:O4"), KVariant()})
            || !succeeded(officeCall(data.get(), "Select"), "选择对象失败"))
            return false;
        officeGet(sheet.get(), "get_Shapes", &shapes);
        return shapes
            && succeeded(officeCall(shapes.get(), "AddChart",
                                    {KVariant::i4(51), KVariant::i4(0), KVariant::i4(0), KVariant::i4(480),
                                     KVariant::i4(320)}),
                         "获取Spape对象失败");
    });
}

// Sets ended to true at the start and to false only when the range is there, so every early return
// already tells the caller to stop. A missing sheet gives no message, a failed range lookup does.
kfc::ks_stdptr<OfficeObject> EtMainWindow::sampleRange(bool *ended)
{
    kfc::ks_stdptr<OfficeObject> range;
    *ended = true;
    const auto sheet = activeSheet();
    if (!sheet)
        return range;
    if (officeGet(sheet.get(), "get_Range", &range, {cell("A1"), cell("D10")}) != 0 || !range) {
        box(QStringLiteral("获取A1:D10失败"));
        // Drops a reference that may have been handed over despite a failing status, so the caller
        // gets null.
        range.clear();
        return range;
    }
    *ended = false;
    return range;
}

void EtMainWindow::setRangeValue()
{
    applicationCommand([this] {
        bool ended = false;
        const auto range = sampleRange(&ended);
        if (ended)
            return false;
        // One value given to a range goes into each of its cells, here all 40 of A1:D10.
        officeCall(range.get(), "put_Value",
                   {KVariant::i4(10), chineseLocale(), KVariant::text(QStringLiteral("kingsoft"))});
        return true;
    });
}

void EtMainWindow::rangeMerge()
{
    // Static, so the alternation is shared by all windows and starts with a merge. It turns only
    // after a range was obtained; a command that ended early leaves the next one to try the same
    // step again.
    static bool merge = true;
    applicationCommand([this] {
        bool ended = false;
        const auto range = sampleRange(&ended);
        if (ended)
            return false;
        // True asks for merging across: each of the ten rows becomes one cell from A to D, not the
        // whole block a single cell.
        if (merge)
            officeCall(range.get(), "Merge", {KVariant::boolean(true)});
        else
            officeCall(range.get(), "UnMerge");
        merge = !merge;
        return true;
    });
}

void EtMainWindow::setHeigthWidth()
{
    kfc::ks_stdptr<OfficeObject> selection;
    // Applies to what the user has selected; without a selection object the command does nothing
    // but return the focus.
    officeGet(application_.get(), "get_Selection", &selection, {chineseLocale()});
    if (selection) {
        officeCall(selection.get(), "put_RowHeight", {KVariant::i4(20)});
        officeCall(selection.get(), "put_ColumnWidth", {KVariant::i4(20)});
    }
    focusContainer();
}

void EtMainWindow::setHeaderFooter()
{
    kfc::ks_stdptr<OfficeObject> setup;
    const auto sheet = activeSheet();
    officeGet(sheet.get(), "get_PageSetup", &setup);
    if (setup) {
        // Pairs of setter name and text, so the loop below needs no change when a pair is added.
        const char *const texts[][2] = {{"put_LeftHeader", "leftHeader"},     {"put_RightHeader", "rightHeader"},
                                        {"put_CenterHeader", "centerHeader"}, {"put_LeftFooter", "leftFooter"},
                                        {"put_RightFooter", "rightFooter"},   {"put_CenterFooter", "centerFooter"}};
        for (const auto &text : texts)
            officeCall(setup.get(), text[0], {KVariant::text(QString::fromLatin1(text[1]))});
    }
    focusContainer();
}

void EtMainWindow::setOrientation()
{
    // Shared by all windows and not read from the sheet: the first call sends 2 for landscape, the
    // second 1 for portrait. It turns only when a page setup was obtained.
    static bool portrait = false;
    kfc::ks_stdptr<OfficeObject> setup;
    const auto sheet = activeSheet();
    officeGet(sheet.get(), "get_PageSetup", &setup);
    if (setup) {
        officeCall(setup.get(), "put_Orientation", {KVariant::i4(portrait ? 1 : 2)});
        portrait = !portrait;
    }
    focusContainer();
}

void EtMainWindow::exportPdf()
{
    const auto workbook = activeWorkbook();
    if (!workbook)
        return focusContainer();
    const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存文档"));
    if (fileName.isEmpty())
        return; // cancelled: no file under an empty name
    const KVariant missing = KVariant::missing();
    // The 0 selects PDF as the fixed format; the seven missing values leave the remaining options
    // to the suite.
    officeCall(workbook.get(), "ExportAsFixedFormat",
               {KVariant::i4(0), KVariant::text(fileName), missing, missing, missing, missing, missing, missing, missing});
    focusContainer();
}
