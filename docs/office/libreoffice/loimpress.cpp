// The presentation program's automation objects on LibreOffice Impress.
#include "loclient.h"
#include "locommon.h"
#include "loobject.h"
#include "loprocess.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XDrawView.hpp>
#include <com/sun/star/drawing/XMasterPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextField.hpp>

#include <QFileInfo>

#include <algorithm>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

using namespace css;
using css::uno::Reference;

namespace {

// Asks the frame for its model on each call, so an object that holds the frame works on the
// document the frame has at that moment. UNO_QUERY_THROW raises a UNO exception when the model is
// null or has no draw pages; LoObject::Invoke turns that into E_FAIL, so the members below need no
// check of their own.
Reference<drawing::XDrawPages> slides(const std::shared_ptr<LoFrame> &frame)
{
    return Reference<drawing::XDrawPagesSupplier>(frame->model(), uno::UNO_QUERY_THROW)->getDrawPages();
}

// Makes a shape with the document's own factory, puts it on the page and reads left, top, width
// and height from four arguments in a row, beginning at first. With first = 3, as for AddPicture,
// these are arguments 3 to 6; a missing one counts as 0. Nothing here takes the shape off again if
// a later step fails, so callers check their own arguments before calling this.
Reference<drawing::XShape> newShape(const std::shared_ptr<LoFrame> &frame, const char *service,
                                    const Reference<drawing::XDrawPage> &page, LoCall &call, int first)
{
    const Reference<drawing::XShape> shape(
        Reference<lang::XMultiServiceFactory>(frame->model(), uno::UNO_QUERY_THROW)
            ->createInstance(rtl::OUString::createFromAscii(service)),
        uno::UNO_QUERY_THROW);
    page->add(shape);
    shape->setPosition(awt::Point(hundredthMm(call.number(first)), hundredthMm(call.number(first + 1))));
    shape->setSize(awt::Size(hundredthMm(call.number(first + 2)), hundredthMm(call.number(first + 3))));
    return shape;
}

// What a text range's hyperlink collects before its text goes in.
struct Link {
    QString address;
    QString text;
};

// The functions below share one Link, so the order of calls matters: first the address through
// get_ActionSettings, Item, get_Hyperlink and put_Address, then Characters and put_Text on this
// same range object. A range fetched again from the shape starts with an empty Link and knows
// nothing of an address set on the earlier one.
OfficeObject *makeTextRange(const std::shared_ptr<LoFrame> &frame, const Reference<text::XText> &text)
{
    auto *range = new LoObject(uno::Any(text));
    auto link = std::make_shared<Link>();
    range->on("put_Text", [text](LoCall &call) {
        text->setString(ou(call.text(0)));
        return S_OK;
    });
    range->on("get_Text", [text](LoCall &call) {
        call.answer(qs(text->getString()));
        return S_OK;
    });
    range->on("get_ActionSettings", [link](LoCall &call) {
        auto *settings = new LoObject;
        settings->on("Item", [link](LoCall &call) {
            auto *setting = new LoObject;
            setting->on("get_Hyperlink", [link](LoCall &call) {
                auto *hyperlink = new LoObject;
                hyperlink->on("put_Address", [link](LoCall &call) {
                    // Stored before the check, so an empty address answers E_FAIL but still clears
                    // the one set earlier, and the next put_Text goes in as plain text.
                    link->address = call.text(0);
                    return link->address.isEmpty() ? E_FAIL : S_OK;
                });
                hyperlink->on("put_TextToDisplay", [link](LoCall &call) {
                    link->text = call.text(0);
                    return S_OK;
                });
                call.give(hyperlink);
                return S_OK;
            });
            call.give(setting);
            return S_OK;
        });
        call.give(settings);
        return S_OK;
    });
    // Characters(start, length).put_Text: the linked text goes in there,
    // as a link field when an address was given.
    range->on("Characters", [frame, text, link](LoCall &call) {
        // Positions count from 1, and a missing, zero or negative start becomes 1. The length is
        // not read: text is inserted and replaces none.
        const long long start = std::max(1LL, call.integer(0, 1));
        auto *characters = new LoObject;
        characters->on("put_Text", [frame, text, link, start](LoCall &call) {
            const Reference<text::XTextCursor> cursor = text->createTextCursor();
            cursor->gotoStart(false);
            // A start of 5 moves the cursor 4 characters right from the beginning. goRight takes a
            // 16-bit count, so the distance is capped at 32767 to keep the cast from wrapping to a
            // negative number.
            cursor->goRight(static_cast<sal_Int16>(std::min(start - 1, 0x7fffLL)), false);
            if (link->address.isEmpty()) {
                text->insertString(Reference<text::XTextRange>(cursor, uno::UNO_QUERY_THROW), ou(call.text(0)), false);
                return S_OK;
            }
            const Reference<beans::XPropertySet> field(
                Reference<lang::XMultiServiceFactory>(frame->model(), uno::UNO_QUERY_THROW)
                    ->createInstance("com.sun.star.text.TextField.URL"),
                uno::UNO_QUERY_THROW);
            const QString address = link->address;
            // An address containing "://" is used as it is; anything else, such as /tmp/plan.odp,
            // is taken as a file path and turned into a URL.
            field->setPropertyValue("URL", uno::Any(address.contains(QLatin1String("://")) ? ou(address) : fileUrl(address)));
            field->setPropertyValue("Representation", uno::Any(ou(call.text(0))));
            text->insertTextContent(Reference<text::XTextRange>(cursor, uno::UNO_QUERY_THROW), Reference<text::XTextContent>(field, uno::UNO_QUERY_THROW), false);
            return S_OK;
        });
        call.give(characters);
        return S_OK;
    });
    return range;
}

// The shape is held by the functions and also handed to LoObject as payload, so that a member
// given this object as an argument can get the shape back through LoCall::payload.
OfficeObject *makeShape(const std::shared_ptr<LoFrame> &frame, const Reference<drawing::XShape> &shape)
{
    auto *object = new LoObject(uno::Any(shape));
    object->on("Select", [frame, shape](LoCall &) {
        Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->select(uno::Any(shape));
        return S_OK;
    });
    object->on("get_TextFrame", [frame, shape](LoCall &call) {
        const Reference<text::XText> text(shape, uno::UNO_QUERY);
        if (!text.is())
            return E_FAIL;
        auto *textFrame = new LoObject;
        textFrame->on("get_TextRange", [frame, text](LoCall &call) {
            call.give(makeTextRange(frame, text));
            return S_OK;
        });
        call.give(textFrame);
        return S_OK;
    });
    return object;
}

OfficeObject *makeShapes(const std::shared_ptr<LoFrame> &frame, const Reference<drawing::XDrawPage> &page)
{
    auto *shapes = new LoObject(uno::Any(page));
    shapes->on("AddPicture", [frame, page](LoCall &call) {
        const QString file = call.text(0);
        if (file.isEmpty())
            return E_FAIL;
        // The picture is loaded before newShape, so a file the office cannot read ends in E_FAIL
        // without leaving an empty shape on the page.
        const Reference<graphic::XGraphic> picture = graphic::GraphicProvider::create(frame->context())
                                                         ->queryGraphic(sequenceOf({property("URL", uno::Any(fileUrl(file)))}));
        if (!picture.is())
            return E_FAIL;
        const Reference<drawing::XShape> shape = newShape(frame, "com.sun.star.drawing.GraphicObjectShape", page, call, 3);
        Reference<beans::XPropertySet>(shape, uno::UNO_QUERY_THROW)->setPropertyValue("Graphic", uno::Any(picture));
        call.give(makeShape(frame, shape));
        return S_OK;
    });
    shapes->on("AddTable", [frame, page](LoCall &call) {
        const long long rows = call.integer(0), columns = call.integer(1);
        if (rows < 1 || columns < 1)
            return E_FAIL;
        const Reference<drawing::XShape> shape = newShape(frame, "com.sun.star.drawing.TableShape", page, call, 2);
        Reference<table::XColumnRowRange> table;
        Reference<beans::XPropertySet>(shape, uno::UNO_QUERY_THROW)->getPropertyValue("Model") >>= table;
        const Reference<container::XIndexAccess> haveRows(table->getRows(), uno::UNO_QUERY_THROW);
        const Reference<container::XIndexAccess> haveColumns(table->getColumns(), uno::UNO_QUERY_THROW);
        // A new table shape may already have rows and columns, so just the missing ones are
        // appended: with 1 row there and 3 asked for, insertByIndex(1, 2) adds two at the end.
        // None are taken away when fewer are asked for.
        if (rows > haveRows->getCount())
            table->getRows()->insertByIndex(haveRows->getCount(), static_cast<sal_Int32>(rows - haveRows->getCount()));
        if (columns > haveColumns->getCount())
            table->getColumns()->insertByIndex(haveColumns->getCount(),
                                               static_cast<sal_Int32>(columns - haveColumns->getCount()));
        call.give(makeShape(frame, shape));
        return S_OK;
    });
    shapes->on("AddMediaObject", [frame, page](LoCall &call) {
        const QString file = call.text(0);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return E_FAIL;
        const Reference<drawing::XShape> shape = newShape(frame, "com.sun.star.presentation.MediaShape", page, call, 1);
        Reference<beans::XPropertySet>(shape, uno::UNO_QUERY_THROW)->setPropertyValue("MediaURL", uno::Any(fileUrl(file)));
        call.give(makeShape(frame, shape));
        return S_OK;
    });
    shapes->on("AddTextbox", [frame, page](LoCall &call) {
        const Reference<drawing::XShape> shape = newShape(frame, "com.sun.star.drawing.TextShape", page, call, 1);
        call.give(makeShape(frame, shape));
        return S_OK;
    });
    shapes->on("get_Count", [page](LoCall &call) {
        call.answer(static_cast<long long>(page->getCount()));
        return S_OK;
    });
    return shapes;
}

OfficeObject *makeSlide(const std::shared_ptr<LoFrame> &frame, const Reference<drawing::XDrawPage> &page)
{
    auto *slide = new LoObject(uno::Any(page));
    slide->on("get_Shapes", [frame, page](LoCall &call) {
        call.give(makeShapes(frame, page));
        return S_OK;
    });
    return slide;
}

// The suite's slide layouts as the office's automatic layouts.
sal_Int16 officeLayout(long long layout)
{
    switch (layout) {
    case 1: // title slide
        return 0;
    case 11: // title only
        return 19;
    case 12: // blank
        return 20;
    default: // title and content
        return 1;
    }
}

OfficeObject *makeSlides(const std::shared_ptr<LoFrame> &frame)
{
    auto *object = new LoObject;
    // Add(index, layout): a new slide that becomes slide index.
    object->on("Add", [frame](LoCall &call) {
        const Reference<drawing::XDrawPages> pages = slides(frame);
        const sal_Int32 count = pages->getCount();
        // A missing index means the end, and one out of range is pulled into 1 to count + 1: with
        // 3 slides, 9 becomes 4.
        const sal_Int32 index = static_cast<sal_Int32>(std::clamp<long long>(call.integer(0, count + 1), 1, count + 1));
        // The office inserts after a slide: a new first slide is moved to
        // the front as the slide sorter's command does.
        const Reference<drawing::XDrawPage> page = pages->insertNewByIndex(std::max(0, index - 2));
        Reference<beans::XPropertySet>(page, uno::UNO_QUERY_THROW)
            ->setPropertyValue("Layout", uno::Any(officeLayout(call.integer(1, 2))));
        if (index == 1 && count > 0) {
            // The command is given no slide and acts on the view's current one, so the new slide
            // must be made current first. The first slide of an empty presentation needs no move.
            Reference<drawing::XDrawView>(frame->controller(), uno::UNO_QUERY_THROW)->setCurrentPage(page);
            dispatchCommand(frame->frame(), ".uno:MovePageFirst");
        }
        call.give(makeSlide(frame, page));
        return S_OK;
    });
    object->on("Item", [frame](LoCall &call) {
        const Reference<drawing::XDrawPages> pages = slides(frame);
        const long long index = call.integer(0);
        // Slides count from 1 here and from 0 in the office; the check keeps index - 1 within the
        // existing slides, so the cast below cannot cut anything off.
        if (index < 1 || index > pages->getCount())
            return E_FAIL;
        Reference<drawing::XDrawPage> page;
        pages->getByIndex(static_cast<sal_Int32>(index - 1)) >>= page;
        call.give(makeSlide(frame, page));
        return S_OK;
    });
    object->on("get_Count", [frame](LoCall &call) {
        call.answer(static_cast<long long>(slides(frame)->getCount()));
        return S_OK;
    });
    return object;
}

// Slide sizes of the suite (width, height in inches) by its numbers.
bool slideSize(long long type, double *width, double *height)
{
    // For a number that is not listed the result is false and width and height stay untouched;
    // put_SlideSize then answers E_NOTIMPL and resizes nothing.
    const struct {
        long long type;
        double width, height;
    } sizes[] = {{1, 10, 7.5}, {2, 10, 7.5}, {3, 10.83, 7.5}, {4, 11.25, 7.5}, {5, 10, 7.5}, {6, 8, 1}};
    for (const auto &size : sizes)
        if (size.type == type) {
            *width = size.width;
            *height = size.height;
            return true;
        }
    return false;
}

// Members that reach the slides go through the frame and so use the model it has when called,
// while saving, printing to a file, put_Saved and the slide show stay with the model passed in.
// The show is fetched at once: for a model that is no presentation the query throws, and the
// Invoke that led here answers E_FAIL.
OfficeObject *makePresentation(const std::shared_ptr<LoFrame> &frame, const Reference<frame::XModel> &model)
{
    auto *object = new LoObject(uno::Any(model));
    const Reference<presentation::XPresentation2> show(
        Reference<presentation::XPresentationSupplier>(model, uno::UNO_QUERY_THROW)->getPresentation(), uno::UNO_QUERY_THROW);
    object->on("get_Slides", [frame](LoCall &call) {
        call.give(makeSlides(frame));
        return S_OK;
    });
    object->on("get_SlideShowSettings", [show](LoCall &call) {
        auto *settings = new LoObject;
        settings->on("Run", [show](LoCall &) {
            show->start();
            return S_OK;
        });
        call.give(settings);
        return S_OK;
    });
    // The running show, for what follows it.
    object->on("get_SlideShowRunning", [show](LoCall &call) {
        call.answer(bool(show->isRunning()));
        return S_OK;
    });
    object->on("get_SlideShowPosition", [show](LoCall &call) {
        const Reference<presentation::XSlideShowController> controller = show->getController();
        // Slides count from 1, so the office's index 0 is answered as 1, and 0 is the answer when
        // there is no show controller.
        call.answer(static_cast<long long>(controller.is() ? controller->getCurrentSlideIndex() + 1 : 0));
        return S_OK;
    });
    object->on("SlideShowNext", [show](LoCall &) {
        const Reference<presentation::XSlideShowController> controller = show->getController();
        if (!controller.is())
            return E_FAIL;
        controller->gotoNextSlide();
        return S_OK;
    });
    object->on("SlideShowEnd", [show](LoCall &) {
        show->end();
        return S_OK;
    });
    // The presentation counted as saved, or changed.
    object->on("put_Saved", [model](LoCall &call) {
        // The flag is turned round: Saved true, which arrives as VT_BOOL -1, becomes
        // setModified(false). A missing argument reads as false and marks the document as changed.
        Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->setModified(!call.truth(0));
        return S_OK;
    });
    object->on("get_PrintOptions", [](LoCall &call) {
        auto *options = new LoObject;
        // Taken and ignored: without this entry Invoke would answer E_NOTIMPL to a caller that
        // picks an output type before printing.
        options->on("put_OutputType", [](LoCall &) { return S_OK; });
        call.give(options);
        return S_OK;
    });
    // Printed into a file: a PDF of the presentation.
    object->on("PrintOut", [frame, model](LoCall &call) {
        const QString file = call.text(2);
        if (file.isEmpty()) {
            // On the application's main thread, runWaiting moves the command to a worker thread
            // and handles events until it is done, so the program's windows are still served
            // meanwhile. It waits for the job, so PrintOut returns after dispatchCommand has.
            LoProcess::runWaiting([frame] { dispatchCommand(frame->frame(), ".uno:PrintDefault"); });
            return S_OK;
        }
        exportPdf(model, frame->module(), file);
        return S_OK;
    });
    object->on("SaveAs", [frame, model](LoCall &call) {
        const QString file = call.text(0);
        if (file.isEmpty())
            return E_FAIL;
        storeDocumentAs(model, frame->module(), file);
        return S_OK;
    });
    object->on("get_PageSetup", [frame, model](LoCall &call) {
        auto *setup = new LoObject;
        setup->on("put_SlideSize", [frame, model](LoCall &call) {
            double width = 0, height = 0;
            if (!slideSize(call.integer(0), &width, &height))
                return E_NOTIMPL;
            // Applied to slides and master pages alike, as each page has a width and height of its
            // own. The sizes are in inches and hundredthMm is given points: the 11.25 inches of
            // type 4 become 810 points.
            const auto resize = [&](const Reference<container::XIndexAccess> &pages) {
                for (sal_Int32 i = 0; i < pages->getCount(); ++i) {
                    Reference<beans::XPropertySet> page;
                    pages->getByIndex(i) >>= page;
                    page->setPropertyValue("Width", uno::Any(hundredthMm(width * 72)));
                    page->setPropertyValue("Height", uno::Any(hundredthMm(height * 72)));
                }
            };
            resize(Reference<container::XIndexAccess>(slides(frame), uno::UNO_QUERY_THROW));
            resize(Reference<container::XIndexAccess>(
                Reference<drawing::XMasterPagesSupplier>(model, uno::UNO_QUERY_THROW)->getMasterPages(), uno::UNO_QUERY_THROW));
            return S_OK;
        });
        setup->on("get_SlideWidth", [frame](LoCall &call) {
            Reference<beans::XPropertySet> page;
            slides(frame)->getByIndex(0) >>= page;
            sal_Int32 width = 0;
            page->getPropertyValue("Width") >>= width;
            // From hundredths of a millimetre, 2540 to the inch, to points, 72 to the inch. Adding
            // 0.5 rounds instead of cutting off: a width of 27508 gives 779.75 and is answered as
            // 780.
            call.answer(static_cast<long long>(width * 72.0 / 2540.0 + 0.5));
            return S_OK;
        });
        call.give(setup);
        return S_OK;
    });
    return object;
}

// The members ask the frame for its controller when called, so they answer for the slide and
// selection of that moment. What they hand out is fixed from then on: a slide range keeps its page
// even if the view turns to another.
OfficeObject *makeDocumentWindow(const std::shared_ptr<LoFrame> &frame)
{
    auto *window = new LoObject;
    window->on("get_Selection", [frame](LoCall &call) {
        auto *selection = new LoObject;
        selection->on("get_SlideRange", [frame](LoCall &call) {
            const Reference<drawing::XDrawPage> page =
                Reference<drawing::XDrawView>(frame->controller(), uno::UNO_QUERY_THROW)->getCurrentPage();
            if (!page.is())
                return E_FAIL;
            auto *range = new LoObject(uno::Any(page));
            range->on("get_Shapes", [frame, page](LoCall &call) {
                call.give(makeShapes(frame, page));
                return S_OK;
            });
            call.give(range);
            return S_OK;
        });
        // The text of the selected shape.
        selection->on("get_TextRange", [frame](LoCall &call) {
            const uno::Any selected = Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->getSelection();
            // The selection may offer text itself; if not, it is tried as a collection of shapes,
            // of which just the first counts. An empty collection, or a first shape without text,
            // ends in E_FAIL.
            Reference<text::XText> text(selected, uno::UNO_QUERY);
            if (!text.is()) {
                const Reference<container::XIndexAccess> shapes(selected, uno::UNO_QUERY);
                if (shapes.is() && shapes->getCount() > 0)
                    text.set(shapes->getByIndex(0), uno::UNO_QUERY);
            }
            if (!text.is())
                return E_FAIL;
            call.give(makeTextRange(frame, text));
            return S_OK;
        });
        call.give(selection);
        return S_OK;
    });
    return window;
}

} // namespace

// The root from which callers reach presentations and the active window, and through them slides,
// shapes and text. It is returned without a reference, so the receiver must take one to own it.
OfficeObject *makeImpressApplication(const std::shared_ptr<LoFrame> &frame)
{
    auto *application = new LoObject;
    addSharedApplicationMembers(*application, frame, wpsapiex::IID__WppApplicationEx);
    application->on("get_Presentations", [frame](LoCall &call) {
        auto *presentations = new LoObject;
        presentations->on("Add", [frame](LoCall &call) {
            const Reference<frame::XModel> model = frame->load(rtl::OUString::createFromAscii(frame->kind.newDocument));
            if (!model.is())
                return E_FAIL;
            call.give(makePresentation(frame, model));
            return S_OK;
        });
        presentations->on("Open", [frame](LoCall &call) {
            const QString file = call.text(0);
            const Reference<frame::XModel> model = file.isEmpty() ? nullptr : frame->load(fileUrl(file));
            if (!model.is())
                return E_FAIL;
            call.give(makePresentation(frame, model));
            return S_OK;
        });
        call.give(presentations);
        return S_OK;
    });
    application->on("get_ActivePresentation", [frame](LoCall &call) {
        const Reference<frame::XModel> model = frame->model();
        // A query on a null model gives a null reference too, so this one check covers a frame
        // without a document and a document of another kind, before makePresentation would throw
        // on either.
        if (!Reference<presentation::XPresentationSupplier>(model, uno::UNO_QUERY).is())
            return E_FAIL;
        call.give(makePresentation(frame, model));
        return S_OK;
    });
    application->on("get_ActiveWindow", [frame](LoCall &call) {
        if (!frame->controller().is())
            return E_FAIL;
        call.give(makeDocumentWindow(frame));
        return S_OK;
    });
    return application;
}
