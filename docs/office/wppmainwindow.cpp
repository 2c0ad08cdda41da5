#include "wppmainwindow.h"

#include <QDebug>
#include <QMap>

namespace {

const OfficeKind kPresentation = {"wpp",
                                  createWppRpcInstance,
                                  "/opt/kingsoft/wps-office/office6/wpp",
                                  6,
                                  &IKRpcClient::getWppApplication,
                                  "get_Presentations",
                                  &wpsapiex::IID__WppApplicationEx,
                                  false};

void debugLine(const QString &text) { qDebug().noquote() << text; }

} // namespace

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

HRESULT wppPrintOutPageSetCallback(wppapi::_Presentation *, wpsapiex::PrintoutPageEx *page)
{
    KVariant pages, range;
    const HRESULT pagesResult = officeCall(page, "get_PrintOutPages", {}, nullptr, &pages);
    const HRESULT rangeResult = officeCall(page, "get_PrintOutRange", {}, nullptr, &range);
    if (!FAILED(pagesResult) && !FAILED(rangeResult)) {
        QString prefix;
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

WPPMainWindow::WPPMainWindow(QWidget *parent) : OfficeDocumentWindow(kPresentation, new WPPWindow(nullptr), parent) {}

WPPMainWindow::~WPPMainWindow()
{
    if (application_) {
        officeCall(application_.get(), "Quit");
        application_.clear();
    }
    wppWindow()->destroyWppApplication();
    client_ = nullptr;
    container_->deleteLater();
    collection_.clear();
    extended_.clear();
}

void WPPMainWindow::quitProgram()
{
    officeCall(application_.get(), "Quit");
    collection_.clear();
    extended_.clear();
    application_.clear();
    wppWindow()->destroyWppApplication();
    client_ = nullptr;
}

OfficeDocumentWindow::Events WPPMainWindow::events() const
{
    return {&wppapi::IID_EApplication, u"PresentationClose", reinterpret_cast<OfficeEventFunction>(&wppCloseCallback),
            u"PresentationSave", reinterpret_cast<OfficeEventFunction>(&wppSaveCallback)};
}

OfficeDocumentWindow::RunFlags &WPPMainWindow::runFlags() const
{
    static RunFlags flags;
    return flags;
}

void WPPMainWindow::slotButtonClick(const QString &name)
{
    static QMap<QString, void (WPPMainWindow::*)()> s_operationFunMap;
    if (s_operationFunMap.isEmpty()) {
        s_operationFunMap.insert(QStringLiteral("初始化"), &WPPMainWindow::initApp);
        s_operationFunMap.insert(QStringLiteral("新建文档"), &WPPMainWindow::newDoc);
        s_operationFunMap.insert(QStringLiteral("打开文档"), &WPPMainWindow::openDoc);
        s_operationFunMap.insert(QStringLiteral("另存文档"), &WPPMainWindow::saveAs);
        s_operationFunMap.insert(QStringLiteral("打印到pdf"), &WPPMainWindow::printOut);
        s_operationFunMap.insert(QStringLiteral("隐藏工具栏"), &WPPMainWindow::hideToolBar);
        s_operationFunMap.insert(QStringLiteral("隐藏按钮"), &WPPMainWindow::hideToolBtn);
        s_operationFunMap.insert(QStringLiteral("注册关闭事件"), &WPPMainWindow::registerCloseEvent);
        s_operationFunMap.insert(QStringLiteral("注册保存事件"), &WPPMainWindow::registerSaveEvent);
        s_operationFunMap.insert(QStringLiteral("关闭WPP"), &WPPMainWindow::closeApp);
        s_operationFunMap.insert(QStringLiteral("插入图片"), &WPPMainWindow::insertPicture);
        s_operationFunMap.insert(QStringLiteral("添加幻灯片"), &WPPMainWindow::insertSlide);
        s_operationFunMap.insert(QStringLiteral("开始播放"), &WPPMainWindow::startPlay);
        s_operationFunMap.insert(QStringLiteral("新增节"), &WPPMainWindow::newSection);
        s_operationFunMap.insert(QStringLiteral("插入超链接"), &WPPMainWindow::hyperlink);
        s_operationFunMap.insert(QStringLiteral("插入音频"), &WPPMainWindow::addAudio);
        s_operationFunMap.insert(QStringLiteral("设置幻灯片大小"), &WPPMainWindow::slideSize);
        s_operationFunMap.insert(QStringLiteral("插入文本框"), &WPPMainWindow::insertTextbox);
        s_operationFunMap.insert(QStringLiteral("插入表格"), &WPPMainWindow::addTable);
    }
    const auto command = s_operationFunMap.value(name);
    if (command)
        (this->*command)();
}

void WPPMainWindow::forceBackUpEnabled()
{
    debugLine(QStringLiteral("ForceBackUpEnabledSlot"));
    OfficeDocumentWindow::forceBackUpEnabled();
}

void WPPMainWindow::regiestPrintAfterEvent()
{
    if (extended_ && client_
        && client_->registerEvent(extended_.get(), wpsapiex::DIID_ApplicationEventsEx, u"DocumentAfterPrint",
                                  reinterpret_cast<OfficeEventFunction>(&wppPrintOutPageSetCallback))
               == 0)
        debugLine(QStringLiteral("registerEvent succes"));
    focusContainer();
}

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
        if (FAILED(officeGet(collection_.get(), "Add", &presentation, {KVariant::i4(1)})) || !presentation) {
            debugLine(QStringLiteral("New fail"));
        } else {
            officeGet(presentation.get(), "get_Slides", &slides);
            if (!FAILED(officeGet(slides.get(), "Add", &slide, {KVariant::i4(1), KVariant::i4(1)})))
                debugLine(QStringLiteral("New ok"));
        }
    }
    focusContainer();
}

void WPPMainWindow::openDoc()
{
    if (!collection_) {
        debugLine(QStringLiteral("open fail"));
        return focusContainer();
    }
    const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("打开文档"));
    if (fileName.isEmpty())
        return;
    kfc::ks_stdptr<OfficeObject> presentation;
    const HRESULT result = officeGet(collection_.get(), "Open", &presentation,
                                     {KVariant::text(fileName), KVariant::i4(0), KVariant::i4(0), KVariant::i4(-1)});
    debugLine(FAILED(result) ? QStringLiteral("open fail") : QStringLiteral("open ok"));
    focusContainer();
}

void WPPMainWindow::saveAs()
{
    if (!application_)
        return focusContainer();
    const auto presentation = activePresentation();
    if (!presentation) {
        debugLine(QStringLiteral("Save erro"));
        return focusContainer();
    }
    const QString fileName = chooseFile(true, parentWidget(), QStringLiteral("保存文档"));
    if (fileName.isEmpty())
        return;
    const HRESULT result =
        officeCall(presentation.get(), "SaveAs", {KVariant::text(fileName), KVariant::i4(1), KVariant::i4(-2)});
    debugLine(FAILED(result) ? QStringLiteral("Save  fail") : QStringLiteral("Save  ok"));
    focusContainer();
}

void WPPMainWindow::printOut()
{
    const auto presentation = activePresentation();
    if (!presentation)
        return;
    kfc::ks_stdptr<OfficeObject> options;
    officeGet(presentation.get(), "get_PrintOptions", &options);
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
    if (!application_)
        return focusContainer();
    kfc::ks_stdptr<OfficeObject> presentation, slides, slide, shapes, picture;
    if (officeGet(application_.get(), "get_ActivePresentation", &presentation) != 0 || !presentation)
        return debugLine(QStringLiteral("can not get ActivePresentation"));
    if (officeGet(presentation.get(), "get_Slides", &slides) != 0 || !slides)
        return debugLine(QStringLiteral("can not get Slides"));
    if (officeGet(slides.get(), "Item", &slide, {KVariant::i4(1)}) != 0 || !slide)
        return debugLine(QStringLiteral("can not get Slide 1"));
    if (officeGet(slide.get(), "get_Shapes", &shapes) != 0 || !shapes)
        return debugLine(QStringLiteral("can not get shapes"));
    const QString fileName = chooseFile(false, parentWidget(), QStringLiteral("插入图片"));
    if (fileName.isEmpty())
        return; // cancelled: no picture from an empty name
    if (officeGet(shapes.get(), "AddPicture", &picture,
                  {KVariant::text(fileName), KVariant::i4(-1), KVariant::i4(-1), KVariant::r4(20), KVariant::r4(20),
                   KVariant::r4(500), KVariant::r4(500)})
            != 0
        || !picture)
        return debugLine(QStringLiteral("can not insert picture"));
    debugLine(QStringLiteral("InsertPicture: true"));
    focusContainer();
}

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
    officeGet(settings.get(), "Run", &show);
    focusContainer();
}

void WPPMainWindow::newSection()
{
    if (!application_)
        return focusContainer();
    kfc::ks_stdptr<OfficeObject> presentation, sections;
    if (!fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Rpesentation对象失败"))
        return;
    if (!fetched(presentation.get(), "get_SectionProperties", &sections, "回球SectionProperties对象失败"))
        return;
    KVariant count;
    if (!succeeded(officeCall(sections.get(), "get_Count", {}, nullptr, &count), "获取节数量失败"))
        return;
    const auto index = static_cast<std::int32_t>(count.toInt() + 1);
    officeCall(sections.get(), "AddSection", {KVariant::i4(index), KVariant::text(QStringLiteral("新增节 %1").arg(index))});
    focusContainer();
}

void WPPMainWindow::hyperlink()
{
    if (!application_)
        return focusContainer();
    kfc::ks_stdptr<OfficeObject> window, selection, textRange, actions, action, link, characters;
    if (!fetched(application_.get(), "get_ActiveWindow", &window, "获取DocumentWindow对象失败"))
        return;
    if (!fetched(window.get(), "get_Selection", &selection, "获取Selection对象失败"))
        return;
    if (!fetched(selection.get(), "get_TextRange", &textRange, "获取TextRange对象失败"))
        return;
    if (!fetched(textRange.get(), "get_ActionSettings", &actions, "获取ActionSettings对象失败"))
        return;
    if (!succeeded(officeGet(actions.get(), "Item", &action, {KVariant::i4(1)}), "获取ActionSetting对象失败") || !action)
        return;
    if (!fetched(action.get(), "get_Hyperlink", &link, "获取Hyperlink对象失败"))
        return;
    const QString fileName = chooseFile(false, this, QStringLiteral("选择一个文件"));
    if (fileName.isEmpty())
        return; // cancelled: no link to an empty address
    if (!succeeded(officeCall(link.get(), "put_Address", {KVariant::text(fileName)}), "设置链接路径失败"))
        return;
    if (!succeeded(officeCall(link.get(), "put_TextToDisplay", {KVariant::text(fileName)}), "设置显示文本失败"))
        return;
    if (!succeeded(officeGet(textRange.get(), "Characters", &characters, {KVariant::i4(1), KVariant::i4(0)}),
                   "获取Characters对象失败")
        || !characters)
        return;
    if (!succeeded(officeCall(characters.get(), "put_Text", {KVariant::text(fileName)}), "输入文字失败"))
        return;
    focusContainer();
}

kfc::ks_stdptr<OfficeObject> WPPMainWindow::selectedSlideShapes(const char *windowFailure)
{
    kfc::ks_stdptr<OfficeObject> window, selection, slides, shapes;
    if (!succeeded(officeGet(application_.get(), "get_ActiveWindow", &window), windowFailure) || !window)
        return shapes;
    if (!fetched(window.get(), "get_Selection", &selection, "获取Selection对象失败"))
        return shapes;
    if (!fetched(selection.get(), "get_SlideRange", &slides, "获取SlideRange对象失败"))
        return shapes;
    succeeded(officeGet(slides.get(), "get_Shapes", &shapes), "获取Shapes对象失败");
    return shapes;
}

void WPPMainWindow::addAudio()
{
    if (!application_)
        return focusContainer();
    const auto shapes = selectedSlideShapes("获取DocumentWind对象失败");
    if (!shapes)
        return;
    const QString fileName = chooseFile(false, this, QStringLiteral("选择一个音频文件"));
    if (fileName.isEmpty())
        return; // cancelled: no sound from an empty name
    kfc::ks_stdptr<OfficeObject> sound;
    if (!succeeded(officeGet(shapes.get(), "AddMediaObject", &sound,
                             {KVariant::text(fileName), KVariant::r4(300), KVariant::r4(300), KVariant::r4(50),
                              KVariant::r4(50)}),
                   "添加音频文件失败")
        || !sound)
        return;
    if (!succeeded(officeCall(sound.get(), "Select", {KVariant::i4(-1)}), "选中对象失败"))
        return;
    focusContainer();
}

void WPPMainWindow::slideSize()
{
    if (!application_)
        return focusContainer();
    kfc::ks_stdptr<OfficeObject> presentation, setup;
    if (!fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Presentation对象失败"))
        return;
    if (!fetched(presentation.get(), "get_PageSetup", &setup, "获取PageSetup对象失败"))
        return;
    if (!succeeded(officeCall(setup.get(), "put_SlideSize", {KVariant::i4(4)}), "设置幻灯片大小失败"))
        return;
    focusContainer();
}

void WPPMainWindow::insertTextbox()
{
    if (!application_)
        return focusContainer();
    const auto shapes = selectedSlideShapes("获取DocumentWindow对象失败");
    if (!shapes)
        return;
    kfc::ks_stdptr<OfficeObject> box, frame, text;
    if (!succeeded(officeGet(shapes.get(), "AddTextbox", &box,
                             {KVariant::i4(1), KVariant::r4(100), KVariant::r4(100), KVariant::r4(480), KVariant::r4(320)}),
                   "添加文本框对象失败")
        || !box)
        return;
    if (!fetched(box.get(), "get_TextFrame", &frame, "获取TextFrame对象失败"))
        return;
    if (!fetched(frame.get(), "get_TextRange", &text, "获取TextRange对象失败"))
        return;
    if (!succeeded(officeCall(text.get(), "put_Text", {KVariant::text(QStringLiteral("插入文本框"))}), "输入文字失败"))
        return;
    focusContainer();
}

void WPPMainWindow::addTable()
{
    if (!application_)
        return focusContainer();
    kfc::ks_stdptr<OfficeObject> presentation, slides, slide, shapes, table;
    if (!fetched(application_.get(), "get_ActivePresentation", &presentation, "获取Presentation对象失败"))
        return;
    if (!fetched(presentation.get(), "get_Slides", &slides, "获取Slides对象失败"))
        return;
    if (!succeeded(officeGet(slides.get(), "Item", &slide, {KVariant::i4(1)}), "获取Slide对象失败") || !slide)
        return;
    if (!fetched(slide.get(), "get_Shapes", &shapes, "获取Shapes对象失败"))
        return;
    if (!succeeded(officeGet(shapes.get(), "AddTable", &table,
                             {KVariant::i4(4), KVariant::i4(5), KVariant::r4(10), KVariant::r4(10), KVariant::r4(500),
                              KVariant::r4(200)}),
                   "添加表格对象失败"))
        return;
    focusContainer();
}
