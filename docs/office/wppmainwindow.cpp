/*
 * Drives the presentation program through its remote objects. kPresentation describes the program
 * to the shared base classes, and a table of captions turns button names into commands. A command
 * starts at application_ or collection_, which the base class holds, walks down a chain of objects
 * kept in local smart pointers and makes its change on the last one. Some commands report by debug
 * lines, others by the failure texts passed to fetched and succeeded, and a few drop the results.
 * Event callbacks come back from the suite as free functions, so they have no window to work on.
 */
#include "wppmainwindow.h"

#include <QDebug>

namespace {

// One set of flags for the whole program run: kPresentation hands out its address, so all windows
// of this kind share the state and a new window starts with what the last one left.
OfficeRunFlags presentationFlags;

// The entries are matched by position, so two neighbouring booleans swapped by mistake would still
// compile. WPPWindow and WPPMainWindow are both built from this one description. The quit steps
// name the collection, the extended application and the application before the client, unlike the
// word processor's list, which forgets the client right after Quit.
const OfficeKind kPresentation = {
    "wpp",
    createWppRpcInstance,
    "/opt/kingsoft/wps-office/office6/wpp",
    6,
    &IKRpcClient::getWppApplication,
    "get_Presentations",
    &wpsapiex::IID__WppApplicationEx,
    false, // the new container gets no stretch factor
    false, // Quit()
    {QuitStep::Quit, QuitStep::ReleaseCollection, QuitStep::ReleaseExtended, QuitStep::ReleaseApplication,
     QuitStep::ForgetClient},
    false, // the destructor deletes the container later
    "Standard",
    false, // the backup flag turns at every call
    {&wppapi::IID_EApplication, u"PresentationClose", reinterpret_cast<OfficeEventFunction>(&wppCloseCallback),
     u"PresentationSave", reinterpret_cast<OfficeEventFunction>(&wppSaveCallback)},
    &presentationFlags,
};

// Without noquote, QDebug would put quotation marks around each text.
void debugLine(const QString &text) { qDebug().noquote() << text; }

} // namespace

// Reaches the suite through kPresentation, cast to the general OfficeEventFunction type. The cast
// switches off the compiler's check of the parameter list, so a change of signature here must be
// matched against the event by hand.
HRESULT wppCloseCallback(wppapi::_Presentation *)
{
    postOfficeBox(QStringLiteral("关闭回调"));
    return S_OK;
}

HRESULT wppSaveCallback(wppapi::_Presentation *)
{
    postOfficeBox(QStringLiteral("保存回调"));
    return S_OK;
}

// Reads the page text and the range kind from the page object and writes both as one debug line.
// If either read fails the line is left out, but the suite still gets S_OK, so a failed read does
// not show up as a failed event.
HRESULT wppPrintOutPageSetCallback(wppapi::_Presentation *, wpsapiex::PrintoutPageEx *page)
{
    KVariant pages, range;
    const HRESULT pagesResult = officeCall(page, "get_PrintOutPages", {}, nullptr, &pages);
    const HRESULT rangeResult = officeCall(page, "get_PrintOutRange", {}, nullptr, &range);
    if (!FAILED(pagesResult) && !FAILED(rangeResult)) {
        QString prefix;
        // The range kind picks only the prefix. With kind 3 and the page text "2" the line reads
        // "当前 2"; a kind outside 1 to 3, zero included, gets the default prefix.
        switch (range.toInt()) {
        case 1:
            prefix = QStringLiteral("全选 ");
            break;
        case 2:
            prefix = QStringLiteral("选中 ");
            break;
        case 3:
            prefix = QStringLiteral("当前 ");
            break;
        default:
            prefix = QStringLiteral("选定范围 ");
        }
        debugLine(prefix + pages.toText());
    }
    return S_OK;
}

WPPWindow::WPPWindow(QWidget *parent) : OfficeContainer(kPresentation, parent) {}

// The container is made without a parent and handed to the base class. It must be a WPPWindow,
// because wppWindow() casts container_ to that type without a check.
WPPMainWindow::WPPMainWindow(QWidget *parent) : OfficeDocumentWindow(kPresentation, new WPPWindow(nullptr), parent) {}

void WPPMainWindow::slotButtonClick(const QString &name)
{
    // Built once, at the first call, and then shared by all windows. The captions are lookup keys,
    // so one changed here must also change where the name is sent, or the button does nothing.
    // Inherited commands such as initApp can stand beside the class's own, since a pointer to a
    // base member converts to one of the derived class.
    static const OfficeCommandTable<WPPMainWindow> s_operationFunMap = {
        {"初始化", &WPPMainWindow::initApp},
        {"新建文档", &WPPMainWindow::newDoc},
        {"打开文档", &WPPMainWindow::openDoc},
        {"另存文档", &WPPMainWindow::saveAs},
        {"打印到pdf", &WPPMainWindow::printOut},
        {"隐藏工具栏", &WPPMainWindow::hideToolBar},
        {"隐藏按钮", &WPPMainWindow::hideToolBtn},
        {"注册关闭事件", &WPPMainWindow::registerCloseEvent},
        {"注册保存事件", &WPPMainWindow::registerSaveEvent},
        {"关闭WPP", &WPPMainWindow::closeApp},
        {"插入图片", &WPPMainWindow::insertPicture},
        {"添加幻灯片", &WPPMainWindow::insertSlide},
        {"开始播放", &WPPMainWindow::startPlay},
        {"新增节", &WPPMainWindow::newSection},
        {"插入超链接", &WPPMainWindow::hyperlink},
        {"插入音频", &WPPMainWindow::addAudio},
        {"设置幻灯片大小", &WPPMainWindow::slideSize},
        {"插入文本框", &WPPMainWindow::insertTextbox},
        {"插入表格", &WPPMainWindow::addTable},
    };
    s_operationFunMap.run(this, name);
}

void WPPMainWindow::forceBackUpEnabled()
{
    debugLine(QStringLiteral("ForceBackUpEnabledSlot"));
    // The class name in front is needed: a plain call would find this method again and recurse
    // without end.
    OfficeDocumentWindow::forceBackUpEnabled();
}

void WPPMainWindow::regiestPrintAfterEvent()
{
    // Both pointers are tested before the call, and only a result of exactly 0 counts as
    // registered. In the other cases nothing is logged, and the focus call below still runs.
    if (extended_ && client_
        && client_->registerEvent(extended_.get(), wpsapiex::DIID_ApplicationEventsEx, u"DocumentAfterPrint",
                                  reinterpret_cast<OfficeEventFunction>(&wppPrintOutPageSetCallback))
               == 0)
        debugLine(QStringLiteral("registerEvent succes"));
    focusContainer();
}

// Drops the result code and lets the pointer speak for it: null means that no active presentation
// was delivered. saveAs and printOut test for that before they ask for a file name.
kfc::ks_stdptr<OfficeObject> WPPMainWindow::activePresentation() const
{
    kfc::ks_stdptr<OfficeObject> presentation;
    officeGet(application_.get(), "get_ActivePresentation", &presentation);
    return presentation;
}

void WPPMainWindow::newDoc()
{
    if (collection_) {
        kfc::ks_stdptr<OfficeObject> presentation, slides, slide;
        // A success code without an object also counts as failure, because the slide below is
        // added through this object.
        if (FAILED(officeGet(collection_.get(), "Add", &presentation, {KVariant::i4(1)})) || !presentation) {
            debugLine(QStringLiteral("New fail"));
        } else {
            officeGet(presentation.get(), "get_Slides", &slides);
            // "New ok" needs both the presentation and its first slide. If the slide fails, the
            // presentation stays and neither message is written.
            if (!FAILED(officeGet(slides.get(), "Add", &slide, {KVariant::i4(1), KVariant::i4(1)})))
                debugLine(QStringLiteral("New ok"));
        }
    }
    focusContainer();
}

void WPPMainWindow::openDoc()
{
    // Tested before the dialog, so nobody picks a file that could not be opened anyway.
    if (!collection_) {
        debugLine(QStringLiteral("open fail"));
        return focusContainer();
    }
    const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("打开文档"));
    if (fileName.isEmpty())
        return;
    // Only receives the opened presentation and lets go of it at the end of the method. Success is
    // judged by the result code alone.
    kfc::ks_stdptr<OfficeObject> presentation;
    const HRESULT result = officeGet(collection_.get(), "Open", &presentation,
                                     {KVariant::text(fileName), KVariant::i4(0), KVariant::i4(0), KVariant::i4(-1)});
    debugLine(FAILED(result) ? QStringLiteral("open fail") : QStringLiteral("open ok"));
    focusContainer();
}

void WPPMainWindow::saveAs()
{
    // The lambda returns false only for a cancelled dialog. A missing presentation and a failed
    // save both return true, after their own debug line.
    applicationCommand([this] {
        const auto presentation = activePresentation();
        if (!presentation) {
            debugLine(QStringLiteral("Save erro"));
            return true;
        }
        const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存文档"));
        if (fileName.isEmpty())
            return false;
        const HRESULT result =
            officeCall(presentation.get(), "SaveAs", {KVariant::text(fileName), KVariant::i4(1), KVariant::i4(-2)});
        debugLine(FAILED(result) ? QStringLiteral("Save  fail") : QStringLiteral("Save  ok"));
        return true;
    });
}

void WPPMainWindow::printOut()
{
    const auto presentation = activePresentation();
    if (!presentation)
        return;
    kfc::ks_stdptr<OfficeObject> options;
    officeGet(presentation.get(), "get_PrintOptions", &options);
    // The output type has to be accepted before a file name is asked for. If the options refuse
    // it, there is neither a dialog nor a print job, and only the focus call remains.
    if (!FAILED(officeCall(options.get(), "put_OutputType", {KVariant::i4(1)}))) {
        const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存路径"));
        // Cancelled: an empty file name would print on paper instead.
        if (fileName.isEmpty())
            return;
        if (!FAILED(officeCall(presentation.get(), "PrintOut",
                               {KVariant::i4(-1), KVariant::i4(-1), KVariant::text(fileName), KVariant::i4(0),
                                KVariant::i4(-99)})))
            debugLine(QStringLiteral("PrintOut succes"));
    }
    focusContainer();
}

void WPPMainWindow::insertPicture()
{
    applicationCommand([this] {
        // Each step that fails says so in a debug line and ends the command.
        const auto reached = [](HRESULT result, const kfc::ks_stdptr<OfficeObject> &object, const char *failure) {
            // The object comes in by reference for a reason: C++ leaves the order of evaluating
            // arguments open, so a copy could be taken before officeGet has filled the pointer.
            // The test is stricter than FAILED, which looks for negative codes only: a result of 1
            // passes FAILED but stops here.
            if (result == 0 && object)
                return true;
            // The texts passed in are plain ASCII, which Latin-1 decoding keeps intact. A Chinese
            // text would come out garbled here.
            debugLine(QString::fromLatin1(failure));
            return false;
        };
        kfc::ks_stdptr<OfficeObject> presentation, slides, slide, shapes, picture;
        // The || chain stops at the first step that fails, so no later step uses a pointer that
        // was not filled. The picture goes to slide item 1, whichever slide is selected; addAudio
        // and insertTextbox follow the selection instead.
        if (!reached(officeGet(application_.get(), "get_ActivePresentation", &presentation), presentation,
                     "can not get ActivePresentation")
            || !reached(officeGet(presentation.get(), "get_Slides", &slides), slides, "can not get Slides")
            || !reached(officeGet(slides.get(), "Item", &slide, {KVariant::i4(1)}), slide, "can not get Slide 1")
            || !reached(officeGet(slide.get(), "get_Shapes", &shapes), shapes, "can not get shapes"))
            return false;
        const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("插入图片"));
        if (fileName.isEmpty())
            return false; // cancelled: no picture from an empty name
        if (!reached(officeGet(shapes.get(), "AddPicture", &picture,
                               {KVariant::text(fileName), KVariant::i4(-1), KVariant::i4(-1), KVariant::r4(20),
                                KVariant::r4(20), KVariant::r4(500), KVariant::r4(500)}),
                     picture, "can not insert picture"))
            return false;
        debugLine(QStringLiteral("InsertPicture: true"));
        return true;
    });
}

// Works like the slide step of newDoc, but with 12 instead of 1 as the second argument. The
// results are dropped, so a failure gives no message, and the focus call runs in any case.
void WPPMainWindow::insertSlide()
{
    kfc::ks_stdptr<OfficeObject> slides, slide;
    const auto presentation = activePresentation();
    officeGet(presentation.get(), "get_Slides", &slides);
    officeGet(slides.get(), "Add", &slide, {KVariant::i4(1), KVariant::i4(12)});
    focusContainer();
}

void WPPMainWindow::startPlay()
{
    kfc::ks_stdptr<OfficeObject> settings, show;
    const auto presentation = activePresentation();
    officeGet(presentation.get(), "get_SlideShowSettings", &settings);
    // Run hands back an object that the command has no use for; show only receives it and releases
    // it when the method ends.
    officeGet(settings.get(), "Run", &show);
    focusContainer();
}

void WPPMainWindow::newSection()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> presentation, sections;
        KVariant count;
        if (!fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Rpesentation对象失败")
            || !fetched(presentation.get(), "get_SectionProperties", &sections, "回球SectionProperties对象失败")
            || !succeeded(officeCall(sections.get(), "get_Count", {}, nullptr, &count), "获取节数量失败"))
            return false;
        // The new section is numbered one past the present count: with two sections it gets index
        // 3 and the title "新增节 3", with none it gets index 1. The same number serves as position
        // and title, so the two agree.
        const auto index = static_cast<std::int32_t>(count.toInt() + 1);
        officeCall(sections.get(), "AddSection",
                   {KVariant::i4(index), KVariant::text(QStringLiteral("新增节 %1").arg(index))});
        return true;
    });
}

void WPPMainWindow::hyperlink()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> window, selection, textRange, actions, action, link, characters;
        // All objects are fetched before the dialog opens, so a selection without a text range is
        // reported before the user has chosen a file.
        if (!fetched(application_.get(), "get_ActiveWindow", &window, "获取DocumentWindow对象失败")
            || !fetched(window.get(), "get_Selection", &selection, "获取Selection对象失败")
            || !fetched(selection.get(), "get_TextRange", &textRange, "获取TextRange对象失败")
            || !fetched(textRange.get(), "get_ActionSettings", &actions, "获取ActionSettings对象失败")
            || !fetched(actions.get(), "Item", &action, "获取ActionSetting对象失败", {KVariant::i4(1)})
            || !fetched(action.get(), "get_Hyperlink", &link, "获取Hyperlink对象失败"))
            return false;
        const QString fileName = chooseFile(false, this, QStringLiteral("选择一个文件"));
        if (fileName.isEmpty())
            return false; // cancelled: no link to an empty address
        // The file name becomes the address, then the display text, and last the text of a
        // character range. The first failure skips the rest, but nothing is rolled back: an
        // address already set stays when a later step fails.
        return succeeded(officeCall(link.get(), "put_Address", {KVariant::text(fileName)}), "设置链接路径失败")
            && succeeded(officeCall(link.get(), "put_TextToDisplay", {KVariant::text(fileName)}), "设置显示文本失败")
            && fetched(textRange.get(), "Characters", &characters, "获取Characters对象失败",
                       {KVariant::i4(1), KVariant::i4(0)})
            && succeeded(officeCall(characters.get(), "put_Text", {KVariant::text(fileName)}), "输入文字失败");
    });
}

// The caller supplies the text for the first step because addAudio and insertTextbox word that
// failure differently; the later steps share their texts.
kfc::ks_stdptr<OfficeObject> WPPMainWindow::selectedSlideShapes(const char *windowFailure)
{
    kfc::ks_stdptr<OfficeObject> window, selection, slides, shapes;
    // The result of the last fetch is not needed: if it fails, shapes is still null, and that null
    // is what the caller tests.
    if (fetched(application_.get(), "get_ActiveWindow", &window, windowFailure)
        && fetched(window.get(), "get_Selection", &selection, "获取Selection对象失败")
        && fetched(selection.get(), "get_SlideRange", &slides, "获取SlideRange对象失败"))
        fetched(slides.get(), "get_Shapes", &shapes, "获取Shapes对象失败");
    return shapes;
}

void WPPMainWindow::addAudio()
{
    applicationCommand([this] {
        const auto shapes = selectedSlideShapes("获取DocumentWind对象失败");
        if (!shapes)
            return false;
        const QString fileName = chooseFile(false, this, QStringLiteral("选择一个音频文件"));
        if (fileName.isEmpty())
            return false; // cancelled: no sound from an empty name
        kfc::ks_stdptr<OfficeObject> sound;
        // The && keeps Select from running on a sound that was never delivered. The command counts
        // as done only when the sound has been both added and selected.
        return fetched(shapes.get(), "AddMediaObject", &sound, "添加音频文件失败",
                       {KVariant::text(fileName), KVariant::r4(300), KVariant::r4(300), KVariant::r4(50),
                        KVariant::r4(50)})
            && succeeded(officeCall(sound.get(), "Select", {KVariant::i4(-1)}), "选中对象失败");
    });
}

void WPPMainWindow::slideSize()
{
    // The size is the fixed value 4, set on the page setup of the active presentation, so it does
    // not depend on the selected slide.
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> presentation, setup;
        return fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Presentation对象失败")
            && fetched(presentation.get(), "get_PageSetup", &setup, "获取PageSetup对象失败")
            && succeeded(officeCall(setup.get(), "put_SlideSize", {KVariant::i4(4)}), "设置幻灯片大小失败");
    });
}

void WPPMainWindow::insertTextbox()
{
    applicationCommand([this] {
        const auto shapes = selectedSlideShapes("获取DocumentWindow对象失败");
        kfc::ks_stdptr<OfficeObject> box, frame, text;
        // Null shapes end the command without a second message, since selectedSlideShapes has
        // already reported the step. The text cannot be set on the box itself: it is reached
        // through the box's frame and that frame's text range.
        return shapes
            && fetched(shapes.get(), "AddTextbox", &box, "添加文本框对象失败",
                       {KVariant::i4(1), KVariant::r4(100), KVariant::r4(100), KVariant::r4(480), KVariant::r4(320)})
            && fetched(box.get(), "get_TextFrame", &frame, "获取TextFrame对象失败")
            && fetched(frame.get(), "get_TextRange", &text, "获取TextRange对象失败")
            && succeeded(officeCall(text.get(), "put_Text", {KVariant::text(QStringLiteral("插入文本框"))}),
                         "输入文字失败");
    });
}

void WPPMainWindow::addTable()
{
    applicationCommand([this] {
        kfc::ks_stdptr<OfficeObject> presentation, slides, slide, shapes, table;
        // Like insertPicture, this works on slide item 1 and not on the selection. The last step
        // checks only the result code, because the table object is not used afterwards.
        return fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Presentation对象失败")
            && fetched(presentation.get(), "get_Slides", &slides, "获取Slides对象失败")
            && fetched(slides.get(), "Item", &slide, "获取Slide对象失败", {KVariant::i4(1)})
            && fetched(slide.get(), "get_Shapes", &shapes, "获取Shapes对象失败")
            && succeeded(officeGet(shapes.get(), "AddTable", &table,
                                   {KVariant::i4(4), KVariant::i4(5), KVariant::r4(10), KVariant::r4(10),
                                    KVariant::r4(500), KVariant::r4(200)}),
                         "添加表格对象失败");
    });
}
