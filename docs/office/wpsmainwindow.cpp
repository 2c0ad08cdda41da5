/*
 * Drives the word processor through its remote objects, with kWordProcessor describing the program
 * to the shared base classes. Button names are looked up in a command table. File commands go to
 * an extension interface of the application, while most editing commands start at the active
 * document or the selection. Commands built on fetched and succeeded stop at the first failing
 * step and report it with the text given there. Edits made before that step remain in the
 * document.
 */
#include "wpsmainwindow.h"

namespace {

// Shared by all windows of this kind through the address in kWordProcessor. showAllTool also
// changes it directly, so the toolbar state outlives a single window.
OfficeRunFlags wordProcessorFlags;

// The entries are matched by position, so keep their order when adding one. The quit steps differ
// from those of the presentation program: the client is forgotten directly after Quit, and the
// three object pointers are released after it.
const OfficeKind kWordProcessor = {
    "wps",
    createWpsRpcInstance,
    "/opt/kingsoft/wps-office/office6/wps",
    7,
    &IKRpcClient::getWpsApplication,
    "get_Documents",
    &wpsapiex::IID__WpsApplicationEx,
    true, // the new container stretches
    true, // Quit(empty, empty, empty)
    {QuitStep::Quit, QuitStep::ForgetClient, QuitStep::ReleaseCollection, QuitStep::ReleaseApplication,
     QuitStep::ReleaseExtended},
    true, // the destructor deletes the container at once
    "Formatting",
    true, // the backup flag turns only while the extended application is held
    {&wpsapi::DIID_ApplicationEvents4, u"DocumentBeforeClose",
     reinterpret_cast<OfficeEventFunction>(&wpsDocumentBeforeCloseCallback), u"DocumentBeforeSave",
     reinterpret_cast<OfficeEventFunction>(&wpsDocumentBeforeSaveCallback)},
    &wordProcessorFlags,
};

} // namespace

HRESULT wpsDocumentBeforeCloseCallback(wpsapi::_Document *, short *cancel)
{
    // The flag belongs to the caller and is written only if a pointer was passed.
    if (cancel)
        *cancel = 0; // the close goes on
    postOfficeBox(QStringLiteral("关闭回调"));
    return S_OK;
}

HRESULT wpsDocumentBeforeSaveCallback(wpsapi::_Document *, short *saveAsUi, short *)
{
    // COM writes a true boolean as -1 in a short, not as 1. The third parameter has no name here
    // and keeps the value the suite gave it.
    if (saveAsUi)
        *saveAsUi = -1; // the program shows its own save-as dialog
    postOfficeBox(QStringLiteral("保存回调"));
    return S_OK;
}

// Built on HotKeyContainer where the presentation window uses OfficeContainer; disableHotKey
// relies on its addHotKey.
WPSWindow::WPSWindow(QWidget *parent) : HotKeyContainer(kWordProcessor, parent) {}

WPSMainWindow::WPSMainWindow(QWidget *parent)
    : OfficeDocumentWindow(kWordProcessor, new WPSWindow(nullptr), parent)
{
}

void WPSMainWindow::slotButtonClick(const QString &name)
{
    // The captions are lookup keys and must match the names that the buttons send. Unlike the
    // presentation table, this one also offers forceBackUpEnabled; disableHotKey has no entry and
    // needs a direct call.
    static const OfficeCommandTable<WPSMainWindow> s_operationFunMap = {
        {"初始化", &WPSMainWindow::initApp},
        {"新建文档", &WPSMainWindow::newDoc},
        {"打开文档", &WPSMainWindow::openDoc},
        {"另存文档", &WPSMainWindow::saveAs},
        {"关闭文档", &WPSMainWindow::closeDoc},
        {"打印文档", &WPSMainWindow::printOutDoc},
        {"隐藏菜单", &WPSMainWindow::showAllTool},
        {"隐藏工具栏", &WPSMainWindow::hideToolBar},
        {"隐藏按钮", &WPSMainWindow::hideToolBtn},
        {"保护", &WPSMainWindow::enableProtect},
        {"取消保护", &WPSMainWindow::disableProtect},
        {"是否保存", &WPSMainWindow::getSaved},
        {"注册关闭事件", &WPSMainWindow::registerCloseEvent},
        {"注册保存事件", &WPSMainWindow::registerSaveEvent},
        {"关闭WPS", &WPSMainWindow::closeApp},
        {"设置页眉页脚", &WPSMainWindow::setHeaderFooter},
        {"获取页数", &WPSMainWindow::getPagesNum},
        {"设置自动备份", &WPSMainWindow::forceBackUpEnabled},
        {"添加编号", &WPSMainWindow::listTemplates},
        {"插入超链接", &WPSMainWindow::hyperlinks},
        {"突出显示", &WPSMainWindow::highlight},
        {"插入表格", &WPSMainWindow::inserttable},
        {"设置字体大小", &WPSMainWindow::setFontSize},
        {"插入椭圆", &WPSMainWindow::insertEllipse},
    };
    s_operationFunMap.run(this, name);
}

// Asks application_ for a second interface at each call instead of keeping it. The toolbar switch
// and the new, open and save-as commands run on it.
kfc::ks_stdptr<OfficeObject> WPSMainWindow::extension() const
{
    return officeQuery(application_.get(), wpsapi::IID__Application_extend);
}

// The result code is dropped; a null pointer tells the callers that there is no document to work
// on.
kfc::ks_stdptr<OfficeObject> WPSMainWindow::activeDocument() const
{
    kfc::ks_stdptr<OfficeObject> document;
    officeGet(application_.get(), "get_ActiveDocument", &document);
    return document;
}

void WPSMainWindow::showAllTool()
{
    if (const auto extend = extension()) {
        // A reference, so that the flip below reaches the shared flags. The present value is sent
        // first and turned afterwards: if it is false, this call sends false and the next one
        // true. It turns whatever the call returned, but not when the extension is null.
        bool &visible = wordProcessorFlags.allToolsVisible;
        officeCall(extend.get(), "showAllToolbars", {KVariant::boolean(visible)});
        visible = !visible;
    }
    focusContainer();
}

void WPSMainWindow::enableProtect()
{
    // The password comes from the same function that disableProtect uses. The two must stay in
    // step, or a document protected here could not be unprotected there.
    if (const auto document = activeDocument())
        officeCall(document.get(), "Protect",
                   {KVariant::i4(3), KVariant::boolean(true), KVariant::text(protectionPassword()), KVariant::missing(),
                    KVariant::missing()});
    focusContainer();
}

void WPSMainWindow::disableProtect()
{
    if (const auto document = activeDocument())
        officeCall(document.get(), "Unprotect", {KVariant::text(protectionPassword())});
    focusContainer();
}

void WPSMainWindow::disableHotKey() { wpsWindow()->addHotKey(QStringLiteral("ctrl+s"), false); }

void WPSMainWindow::newDoc()
{
    if (const auto extend = extension()) {
        KVariant created;
        officeCall(extend.get(), "newDocument", {KVariant::text(QStringLiteral("wps"))}, nullptr, &created);
        // Success is read from the value the program hands back, not from the call's result code.
        // Without an extension no call is made and no box appears.
        if (!created.toBool())
            box(QStringLiteral("新建失败"));
    }
    focusContainer();
}

void WPSMainWindow::openDoc()
{
    applicationCommand([this] {
        const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("打开文档"));
        if (fileName.isEmpty())
            return false;
        KVariant opened;
        officeCall(extension().get(), "openDocument",
                   {KVariant::text(fileName), KVariant::i4(0), KVariant::text(QString())}, nullptr, &opened);
        // A failed open shows its box and still returns true; false is kept for the cancelled
        // dialog.
        if (!opened.toBool())
            box(QStringLiteral("打开失败"));
        return true;
    });
}

void WPSMainWindow::saveAs()
{
    applicationCommand([this] {
        const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存文档"));
        if (fileName.isEmpty())
            return false;
        // The result is dropped, so the command returns true once the call has been made, whether
        // or not the file was written.
        officeCall(extension().get(), "saveAs", {KVariant::text(fileName)});
        return true;
    });
}

void WPSMainWindow::closeDoc()
{
    // Closes just the document and leaves the program running; closeApp is the command that ends
    // the program.
    if (const auto document = activeDocument())
        officeCall(document.get(), "Close", {KVariant::i4(-2), KVariant::i4(0), KVariant()});
    focusContainer();
}

void WPSMainWindow::printOutDoc()
{
    if (const auto document = activeDocument()) {
        // PrintOut takes its arguments by position. All eighteen are marked as missing, which
        // leaves the choice to the program's own defaults.
        const KVariant missing = KVariant::missing();
        officeCall(document.get(), "PrintOut",
                   {missing, missing, missing, missing, missing, missing, missing, missing, missing, missing, missing,
                    missing, missing, missing, missing, missing, missing, missing});
    }
    focusContainer();
}

void WPSMainWindow::getSaved()
{
    if (const auto document = activeDocument()) {
        KVariant saved;
        // There are three outcomes: saved, not saved, and no box at all when the state could not
        // be read.
        if (!FAILED(officeCall(document.get(), "get_Saved", {}, nullptr, &saved)))
            box(saved.toBool() ? QStringLiteral("已保存") : QStringLiteral("未保存"));
    }
    focusContainer();
}

void WPSMainWindow::setHeaderFooter()
{
    kfc::ks_stdptr<OfficeObject> sections, section;
    const auto document = activeDocument();
    officeGet(document.get(), "get_Sections", &sections);
    // Only the first section is changed; further sections are not visited.
    officeGet(sections.get(), "Item", &section, {KVariant::i4(1)});
    if (!section)
        return;
    // Pairs each getter with the text it receives, so header and footer run through the same
    // steps.
    const struct {
        const char *collection;
        const char *text;
    } halves[] = {{"get_Headers", "Header"}, {"get_Footers", "Footer"}};
    for (const auto &half : halves) {
        kfc::ks_stdptr<OfficeObject> all, one, range;
        officeGet(section.get(), half.collection, &all);
        officeGet(all.get(), "Item", &one, {KVariant::i4(1)});
        officeGet(one.get(), "get_Range", &range);
        // Tested in each round, so a header that cannot be reached does not keep the footer from
        // being written.
        if (range)
            officeCall(range.get(), "put_Text", {KVariant::text(QString::fromLatin1(half.text))});
    }
    focusContainer();
}

void WPSMainWindow::getPagesNum()
{
    if (const auto document = activeDocument()) {
        KVariant pages;
        // The count is worked out by the program at each call. If that fails, no number is shown,
        // rather than a wrong one.
        if (!FAILED(officeCall(document.get(), "ComputeStatistics", {KVariant::i4(2), KVariant()}, nullptr, &pages)))
            box(QStringLiteral("当前页数: %1").arg(pages.toInt()));
    }
    focusContainer();
}

void WPSMainWindow::listTemplates()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> selection, range, listFormat, galleries, gallery, templates, listTemplate;
        // The text is typed first, and the range and its list format are taken from the selection
        // afterwards. If a later step fails, the typed text stays.
        if (!fetched(application_.get(), "get_Selection", &selection, "获取Selection对象失败")
            || !succeeded(officeCall(selection.get(), "TypeText", {KVariant::text(QStringLiteral("编号一"))}),
                          "输入文字失败")
            || !fetched(selection.get(), "get_Range", &range, "获取Range对象失败")
            || !fetched(range.get(), "get_ListFormat", &listFormat, "回去ListFormat对象失败")
            || !fetched(application_.get(), "get_ListGalleries", &galleries, "获取ListGalleries对象失败")
            || !fetched(galleries.get(), "Item", &gallery, "获取ListGallerie对象失败", {KVariant::i4(2)})
            || !fetched(gallery.get(), "get_ListTemplates", &templates, "获取ListTemplates对象失败"))
            return false;
        // Fetched without a failure text, so a missing template ends the command without a
        // message. The test below also keeps a null object out of the argument list.
        officeGet(templates.get(), "Item", &listTemplate, {KVariant::i4(1)});
        return listTemplate
            && succeeded(officeCall(listFormat.get(), "ApplyListTemplate",
                                    {KVariant::object(listTemplate.get()), KVariant::i4(2), KVariant::i4(2),
                                     KVariant::i4(0x40000)}),
                         "添加列表失败");
    });
}

void WPSMainWindow::hyperlinks()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> document, selection, range, links;
        // The link needs two starting points: the selection gives the range that carries it, and
        // the document gives the collection it is added to. Both are at hand before the dialog
        // opens.
        if (!fetched(application_.get(), "get_ActiveDocument", &document, "获取document对象失败")
            || !fetched(application_.get(), "get_Selection", &selection, "获取selection对象失败")
            || !fetched(selection.get(), "get_Range", &range, "获取range对象失败")
            || !fetched(document.get(), "get_Hyperlinks", &links, "获取Hyperlinks对象失败"))
            return false;
        const QString fileName = chooseFile(false, this, QStringLiteral("选择一个文件"));
        if (fileName.isEmpty())
            return false; // cancelled: no link to an empty address
        const KVariant missing = KVariant::missing();
        // Only the range and the address are given; the other four arguments are marked as
        // missing.
        return succeeded(officeCall(links.get(), "Add",
                                    {KVariant::object(range.get()), KVariant::text(fileName), missing, missing, missing,
                                     missing}),
                         "添加超链接失败");
    });
}

void WPSMainWindow::highlight()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> selection, range;
        if (!fetched(application_.get(), "get_Selection", &selection, "获取selection对象失败"))
            return false;
        officeCall(selection.get(), "TypeText", {KVariant::text(QStringLiteral("突出显示"))});
        KVariant end;
        officeCall(selection.get(), "get_End", {}, nullptr, &end);
        const auto e = static_cast<std::int32_t>(end.toInt());
        // Selects the text just typed by counting back from its end. "突出显示" has four characters,
        // so with the end at 10 the range runs from 6 to 10. Another text needs another number
        // here, or the highlight covers too much or too little.
        officeCall(selection.get(), "SetRange", {KVariant::i4(e - 4), KVariant::i4(e)});
        return fetched(selection.get(), "get_Range", &range, "获取range对象失败")
            && succeeded(officeCall(range.get(), "put_HighlightColorIndex", {KVariant::i4(7)}), "设置突出显示失败");
    });
}

void WPSMainWindow::inserttable()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> document, content, tables;
        // The place handed to Add is the range of the document's whole content, not the cursor
        // position, so the selection has no influence on where the table goes.
        return fetched(application_.get(), "get_ActiveDocument", &document, "获取Document对象失败")
            && fetched(document.get(), "get_Content", &content, "获取Range对象失败")
            && fetched(document.get(), "get_Tables", &tables, "获取Tables对象失败")
            && succeeded(officeCall(tables.get(), "Add",
                                    {KVariant::object(content.get()), KVariant::i4(3), KVariant::i4(5), KVariant(),
                                     KVariant()}),
                         "添加表格失败");
    });
}

void WPSMainWindow::setFontSize()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> selection, font;
        // The size is set on the selection before anything is typed, so that the text below takes
        // it on. That text names the size, so 36.0f and the "36" in it must change together.
        if (!fetched(application_.get(), "get_Selection", &selection, "获取Selection对象失败")
            || !fetched(selection.get(), "get_Font", &font, "获取Font对象失败")
            || !succeeded(officeCall(font.get(), "put_Size", {KVariant::r4(36.0f)}), "设置字体大小失败"))
            return false;
        officeCall(selection.get(), "TypeText", {KVariant::text(QStringLiteral("字体设为36"))});
        return true;
    });
}

void WPSMainWindow::insertEllipse()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> document, shapes;
        // The shape is added to the document's own collection with fixed numbers, so the command
        // needs an active document but no selection.
        return fetched(application_.get(), "get_ActiveDocument", &document, "获取Document对象失败")
            && fetched(document.get(), "get_Shapes", &shapes, "获取shapes对象失败")
            && succeeded(officeCall(shapes.get(), "AddShape",
                                    {KVariant::i4(9), KVariant::r4(150), KVariant::r4(122), KVariant::r4(118),
                                     KVariant::r4(83), KVariant()}),
                         "添加图形失败");
    });
}
