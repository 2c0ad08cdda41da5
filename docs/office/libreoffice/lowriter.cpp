// The word processor's automation objects on LibreOffice Writer.
#include "loclient.h"
#include "locommon.h"
#include "loobject.h"
#include "loprocess.h"

#include <QMutex>

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <vector>

using namespace css;
using css::uno::Reference;

namespace {

const IID *const kAppExtended = &wpsapiex::IID__WpsApplicationEx;

// Null when the frame has no model or the model is no text document, since UNO_QUERY does not
// throw. The application's members test for this before they build a document or a selection.
Reference<text::XTextDocument> textDocument(const std::shared_ptr<LoFrame> &frame)
{
    return Reference<text::XTextDocument>(frame->model(), uno::UNO_QUERY);
}

// The cursor the user sees, so moving it would move the selection on screen. Unlike textDocument
// this throws when the controller is missing or offers no view cursor.
Reference<text::XTextViewCursor> viewCursor(const std::shared_ptr<LoFrame> &frame)
{
    return Reference<text::XTextViewCursorSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->getViewCursor();
}

// Character offsets from the start of the body text, as the suite counts
// them (a paragraph end is one character).
sal_Int32 offsetOf(const Reference<text::XText> &text, const Reference<text::XTextRange> &position)
{
    // A second cursor is stretched from the start to the position and the length of its text is
    // the offset, so the visible cursor stays put. With the paragraphs "ab" and "cd", the place
    // after "c" gives "ab", the paragraph end and "c": 4.
    const Reference<text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoStart(false);
    cursor->gotoRange(position, true);
    return cursor->getString().getLength();
}

void moveRight(const Reference<text::XTextCursor> &cursor, sal_Int32 count, bool expand)
{
    while (count > 0) {
        // goRight counts in 16 bits, so a long way is walked in steps of at most 32767: 70000 goes
        // as 32767, 32767 and 4466.
        const sal_Int16 step = static_cast<sal_Int16>(std::min<sal_Int32>(count, 0x7fff));
        // A step that cannot be made in full means the text has ended; without this return the
        // loop would go on trying for nothing.
        if (!cursor->goRight(step, expand))
            return;
        count -= step;
    }
}

// The passwords of the documents this run protected.
struct Protection {
    // The key of the entry. Comparing UNO references compares the objects behind them, so the
    // document is found again through whichever of its interfaces a caller holds.
    Reference<uno::XInterface> document;
    QString password;
};
// Hands out the shared list itself, not a copy: hold protectionsMutex for as long as the list or
// an entry of it is in use.
std::vector<Protection> &protections()
{
    static std::vector<Protection> list;
    return list;
}
QMutex protectionsMutex;

sal_Int32 highlightColour(long long index)
{
    // The suite's index is the position in this table and the values are 0xRRGGBB, so index 7
    // gives 0xFFFF00, yellow. Index 0 is -1, the office's value for no colour. The order must
    // stay, as highlightIndex searches the same table.
    static const sal_Int32 colours[] = {-1,       0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF,
                                        0xFF0000, 0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000,
                                        0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
    // An index outside 0 to 16 counts as no highlight, the same as 0. The 17 here and in
    // highlightIndex must follow the table's length.
    return index >= 0 && index < 17 ? colours[index] : -1;
}

long long highlightIndex(sal_Int32 colour)
{
    for (long long i = 0; i < 17; ++i)
        if (highlightColour(i) == colour)
            return i;
    // Only exact matches count: a colour set in the office that is not in the table, say 0xFFFF01,
    // is reported as 0, like no highlight.
    return 0;
}

// A text range: its text, its highlight and its numbering.
OfficeObject *makeRange(const std::shared_ptr<LoFrame> &frame, const Reference<text::XTextRange> &range)
{
    // The range is also the object's payload: that is how Hyperlinks.Add and Tables.Add get the
    // UNO range back when a caller passes this object as their argument.
    auto *object = new LoObject(uno::Any(range));
    object->on("get_Text", [range](LoCall &call) {
        call.answer(qs(range->getString()));
        return S_OK;
    });
    object->on("put_Text", [range](LoCall &call) {
        range->setString(ou(call.text(0)));
        return S_OK;
    });
    object->on("put_HighlightColorIndex", [range](LoCall &call) {
        Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)
            ->setPropertyValue("CharHighlight", uno::Any(highlightColour(call.integer(0))));
        return S_OK;
    });
    object->on("get_HighlightColorIndex", [range](LoCall &call) {
        // Stays -1 when the property holds no number, which highlightIndex then answers as 0.
        sal_Int32 colour = -1;
        Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)->getPropertyValue("CharHighlight") >>= colour;
        call.answer(highlightIndex(colour));
        return S_OK;
    });
    object->on("get_ListFormat", [frame, range](LoCall &call) {
        auto *format = new LoObject;
        // The list galleries' templates are the office's default bullets
        // (gallery 1) and numbering (the others), put on the selection.
        format->on("ApplyListTemplate", [frame](LoCall &call) {
            // The number comes from the payload that makeListGalleries puts into a template. An
            // argument without one leaves 2, so numbering is applied.
            sal_Int32 gallery = 2;
            call.payload(0) >>= gallery;
            dispatchCommand(frame->frame(), gallery == 1 ? ".uno:DefaultBullet" : ".uno:DefaultNumbering");
            return S_OK;
        });
        format->on("get_ListString", [range](LoCall &call) {
            // Read from the range itself, unlike ApplyListTemplate, which works on the frame's
            // selection. The label stays empty when the property yields no string.
            rtl::OUString label;
            Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)->getPropertyValue("ListLabelString") >>= label;
            call.answer(qs(label));
            return S_OK;
        });
        call.give(format);
        return S_OK;
    });
    return object;
}

// The header or footer text of the page style the document starts with.
Reference<text::XText> headerFooterText(const std::shared_ptr<LoFrame> &frame, bool header)
{
    const Reference<text::XTextDocument> document = textDocument(frame);
    const Reference<text::XTextCursor> start = document->getText()->createTextCursor();
    // The page style is read at the first position of the body, so a document that changes its
    // page style further on still gets the header or footer of its beginning.
    start->gotoStart(false);
    rtl::OUString styleName;
    Reference<beans::XPropertySet>(start, uno::UNO_QUERY_THROW)->getPropertyValue("PageStyleName") >>= styleName;
    Reference<container::XNameAccess> pageStyles;
    Reference<style::XStyleFamiliesSupplier>(document, uno::UNO_QUERY_THROW)
        ->getStyleFamilies()
        ->getByName("PageStyles") >>= pageStyles;
    Reference<beans::XPropertySet> style;
    pageStyles->getByName(styleName) >>= style;
    // Switched on before the text is fetched, because a page style has no header or footer text
    // while it is off. Even a caller that only reads therefore gives the document a header or
    // footer.
    style->setPropertyValue(header ? rtl::OUString("HeaderIsOn") : rtl::OUString("FooterIsOn"), uno::Any(true));
    Reference<text::XText> text;
    style->getPropertyValue(header ? rtl::OUString("HeaderText") : rtl::OUString("FooterText")) >>= text;
    return text;
}

OfficeObject *makeHeadersFooters(const std::shared_ptr<LoFrame> &frame, bool header)
{
    auto *all = new LoObject;
    // The argument is not read: whichever header or footer is asked for, the answer is the one
    // text that headerFooterText finds.
    all->on("Item", [frame, header](LoCall &call) {
        auto *one = new LoObject;
        one->on("get_Range", [frame, header](LoCall &call) {
            // Looked up on each call, not when the object was made, so a page style changed in
            // between is followed. Without a text the call still succeeds, but gives no object.
            const Reference<text::XText> text = headerFooterText(frame, header);
            if (text.is())
                call.give(makeRange(frame, Reference<text::XTextRange>(text, uno::UNO_QUERY)));
            return S_OK;
        });
        call.give(one);
        return S_OK;
    });
    return all;
}

OfficeObject *makeDocument(const std::shared_ptr<LoFrame> &frame, const Reference<text::XTextDocument> &document)
{
    auto *object = new LoObject(uno::Any(document));
    // The document's settings object, fetched once and shared by Protect, Unprotect and
    // get_ProtectionType. A document that cannot supply it makes this function throw, so the
    // handlers need no null check.
    const Reference<beans::XPropertySet> settings(
        Reference<lang::XMultiServiceFactory>(document, uno::UNO_QUERY_THROW)
            ->createInstance("com.sun.star.text.DocumentSettings"),
        uno::UNO_QUERY_THROW);
    // Protection for reading only: everything but form fields is locked
    // (the office's form protection); the password is checked here.
    object->on("Protect", [document, settings](LoCall &call) {
        settings->setPropertyValue("ProtectForm", uno::Any(true));
        QMutexLocker lock(&protectionsMutex);
        auto &list = protections();
        for (Protection &entry : list)
            if (entry.document == document) {
                // Protecting again replaces the password instead of adding an entry. Each document
                // thus has at most one, which is why Unprotect can stop at the first match.
                entry.password = call.text(2);
                return S_OK;
            }
        list.push_back({document, call.text(2)});
        return S_OK;
    });
    object->on("Unprotect", [document, settings](LoCall &call) {
        QMutexLocker lock(&protectionsMutex);
        auto &list = protections();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->document == document) {
                // Compared before anything is changed: on a mismatch both the entry and the
                // office's lock stay as they were.
                if (it->password != call.text(0))
                    return E_FAIL; // a wrong password leaves the protection
                // The erase makes the iterator invalid, so the loop has to be left at once.
                list.erase(it);
                break;
            }
        settings->setPropertyValue("ProtectForm", uno::Any(false));
        return S_OK;
    });
    object->on("get_ProtectionType", [settings](LoCall &call) {
        bool locked = false;
        settings->getPropertyValue("ProtectForm") >>= locked;
        // Only two states are told apart: 3 for a locked document, matching what Protect sets, and
        // -1 for an unlocked one.
        call.answer(locked ? 3LL : -1LL);
        return S_OK;
    });
    object->on("Close", [frame](LoCall &) {
        // Closing may take long, for instance while the office asks about changes, so it runs on a
        // worker and the GUI thread goes on painting. S_OK only means that the command was sent,
        // not that the document has closed.
        LoProcess::runWaiting([frame] { dispatchCommand(frame->frame(), ".uno:CloseDoc"); });
        return S_OK;
    });
    object->on("PrintOut", [frame](LoCall &) {
        LoProcess::runWaiting([frame] { dispatchCommand(frame->frame(), ".uno:PrintDefault"); });
        return S_OK;
    });
    // The document counted as saved, or changed.
    object->on("put_Saved", [document](LoCall &call) {
        // The two sides count the opposite way: Saved = true becomes setModified(false), and
        // get_Saved turns the value round again.
        Reference<util::XModifiable>(document, uno::UNO_QUERY_THROW)->setModified(!call.truth(0));
        return S_OK;
    });
    object->on("get_Saved", [document](LoCall &call) {
        call.answer(!Reference<util::XModifiable>(document, uno::UNO_QUERY_THROW)->isModified());
        return S_OK;
    });
    object->on("get_Sections", [frame](LoCall &call) {
        auto *sections = new LoObject;
        sections->on("Item", [frame](LoCall &call) {
            // Only the first section is served, as headerFooterText knows just the page style at
            // the start of the document.
            if (call.integer(0) != 1)
                return E_NOTIMPL;
            auto *section = new LoObject;
            section->on("get_Headers", [frame](LoCall &call) {
                call.give(makeHeadersFooters(frame, true));
                return S_OK;
            });
            section->on("get_Footers", [frame](LoCall &call) {
                call.give(makeHeadersFooters(frame, false));
                return S_OK;
            });
            call.give(section);
            return S_OK;
        });
        call.give(sections);
        return S_OK;
    });
    object->on("ComputeStatistics", [frame, document](LoCall &call) {
        // The page count comes from the view's controller, not from the document model, which is
        // why the frame is needed here. Any other kind of statistic is refused.
        if (call.integer(0) != 2) // pages
            return E_NOTIMPL;
        sal_Int32 pages = 0;
        Reference<beans::XPropertySet>(frame->controller(), uno::UNO_QUERY_THROW)->getPropertyValue("PageCount") >>= pages;
        call.answer(static_cast<long long>(pages));
        return S_OK;
    });
    object->on("get_Hyperlinks", [](LoCall &call) {
        auto *links = new LoObject;
        links->on("Add", [](LoCall &call) {
            Reference<text::XTextRange> anchor;
            // Stays null when the argument carries no text range; the check below then refuses the
            // call before the document is touched.
            call.payload(0) >>= anchor;
            const QString address = call.text(1);
            if (!anchor.is() || address.isEmpty())
                return E_FAIL;
            // An address with "://" in it is taken as a URL as it stands; anything else counts as
            // a file path, so /tmp/a.odt becomes a file URL.
            const rtl::OUString url = address.contains(QLatin1String("://")) ? ou(address) : fileUrl(address);
            // An empty anchor shows the address itself.
            Reference<text::XTextRange> target = anchor;
            if (anchor->getString().isEmpty()) {
                // A link is a property of characters, and an empty range has none. The address is
                // inserted through a cursor of its own, which spans the new text afterwards and so
                // can carry the link. The text shown is the address as given, not the URL made
                // from it.
                const Reference<text::XTextRange> cursor(anchor->getText()->createTextCursorByRange(anchor),
                                                         uno::UNO_QUERY_THROW);
                anchor->getText()->insertString(cursor, ou(address), true);
                target = cursor;
            }
            Reference<beans::XPropertySet>(target, uno::UNO_QUERY_THROW)->setPropertyValue("HyperLinkURL", uno::Any(url));
            return S_OK;
        });
        call.give(links);
        return S_OK;
    });
    object->on("get_Content", [frame, document](LoCall &call) {
        // Covers the body text only: headers and footers are texts of their own, reached through
        // get_Sections.
        const Reference<text::XTextCursor> all = document->getText()->createTextCursor();
        all->gotoStart(false);
        all->gotoEnd(true);
        call.give(makeRange(frame, Reference<text::XTextRange>(all, uno::UNO_QUERY_THROW)));
        return S_OK;
    });
    object->on("get_Tables", [document](LoCall &call) {
        auto *tables = new LoObject;
        tables->on("Add", [document](LoCall &call) {
            Reference<text::XTextRange> range;
            call.payload(0) >>= range;
            const long long rows = call.integer(1), columns = call.integer(2);
            // Checked before the table is created, so a refused call leaves nothing behind in the
            // document.
            if (!range.is() || rows < 1 || columns < 1)
                return E_FAIL;
            const Reference<text::XTextTable> table(
                Reference<lang::XMultiServiceFactory>(document, uno::UNO_QUERY_THROW)
                    ->createInstance("com.sun.star.text.TextTable"),
                uno::UNO_QUERY_THROW);
            // The size has to be set before the table is inserted: the office takes initialize
            // only on a table that is not in a document yet.
            table->initialize(static_cast<sal_Int32>(rows), static_cast<sal_Int32>(columns));
            // After the range: what the document holds stays.
            range->getText()->insertTextContent(range->getEnd(), Reference<text::XTextContent>(table, uno::UNO_QUERY_THROW), false);
            return S_OK;
        });
        tables->on("get_Count", [document](LoCall &call) {
            call.answer(static_cast<long long>(
                Reference<text::XTextTablesSupplier>(document, uno::UNO_QUERY_THROW)->getTextTables()->getElementNames().getLength()));
            return S_OK;
        });
        call.give(tables);
        return S_OK;
    });
    object->on("get_Shapes", [document](LoCall &call) {
        auto *shapes = new LoObject;
        // Fetched once for this object; AddShape and get_Count both work on this same page.
        const Reference<drawing::XDrawPage> page =
            Reference<drawing::XDrawPageSupplier>(document, uno::UNO_QUERY_THROW)->getDrawPage();
        shapes->on("AddShape", [document, page](LoCall &call) {
            const char *service = nullptr;
            switch (call.integer(0)) {
            case 1:
                service = "com.sun.star.drawing.RectangleShape";
                break;
            case 9:
                service = "com.sun.star.drawing.EllipseShape";
                break;
            default:
                // Leaves before a shape is created, so an unsupported kind changes nothing and
                // service is never null below.
                return E_NOTIMPL;
            }
            const Reference<drawing::XShape> shape(
                Reference<lang::XMultiServiceFactory>(document, uno::UNO_QUERY_THROW)
                    ->createInstance(rtl::OUString::createFromAscii(service)),
                uno::UNO_QUERY_THROW);
            page->add(shape);
            // Arguments 1 to 4 are left, top, width and height. They are converted because UNO
            // measures shapes in hundredths of a millimetre.
            shape->setPosition(awt::Point(hundredthMm(call.number(1)), hundredthMm(call.number(2))));
            shape->setSize(awt::Size(hundredthMm(call.number(3)), hundredthMm(call.number(4))));
            call.give(new LoObject(uno::Any(shape)));
            return S_OK;
        });
        shapes->on("get_Count", [page](LoCall &call) {
            // Counts whatever lies on the draw page, not only the shapes made by AddShape.
            call.answer(static_cast<long long>(page->getCount()));
            return S_OK;
        });
        call.give(shapes);
        return S_OK;
    });
    return object;
}

OfficeObject *makeSelection(const std::shared_ptr<LoFrame> &frame)
{
    auto *selection = new LoObject;
    // Typed as at the keyboard: a protected document refuses it.
    selection->on("TypeText", [frame](LoCall &call) {
        dispatchCommand(frame->frame(), ".uno:InsertText", {{"Text", uno::Any(ou(call.text(0)))}});
        return S_OK;
    });
    selection->on("get_Range", [frame](LoCall &call) {
        const Reference<text::XTextViewCursor> cursor = viewCursor(frame);
        const Reference<text::XTextRange> at(cursor, uno::UNO_QUERY_THROW);
        // A new cursor at the same place, so the range given out stays where it is when the user
        // moves on. It is made in the text the cursor stands in, which may be a table cell or a
        // header instead of the body.
        call.give(makeRange(frame, Reference<text::XTextRange>(at->getText()->createTextCursorByRange(at), uno::UNO_QUERY_THROW)));
        return S_OK;
    });
    selection->on("get_Text", [frame](LoCall &call) {
        call.answer(qs(viewCursor(frame)->getString()));
        return S_OK;
    });
    selection->on("get_End", [frame](LoCall &call) {
        const Reference<text::XTextViewCursor> cursor = viewCursor(frame);
        // The end of the selection, counted from the start of the body, in the same units that
        // SetRange takes.
        call.answer(static_cast<long long>(
            offsetOf(textDocument(frame)->getText(), Reference<text::XTextRange>(cursor, uno::UNO_QUERY_THROW)->getEnd())));
        return S_OK;
    });
    selection->on("SetRange", [frame](LoCall &call) {
        // Odd arguments are pulled into order: (-3, 5) selects 0 to 5, and (8, 2) becomes 8 to 8,
        // an empty selection at 8.
        const long long start = std::max(0LL, call.integer(0));
        const long long end = std::max(start, call.integer(1));
        const Reference<text::XTextCursor> cursor = textDocument(frame)->getText()->createTextCursor();
        cursor->gotoStart(false);
        // Moved without expanding first, then with it, so that the selection begins at start and
        // not at the top of the text. Offsets past the end stop at the end, as moveRight gives up
        // there.
        moveRight(cursor, static_cast<sal_Int32>(start), false);
        moveRight(cursor, static_cast<sal_Int32>(end - start), true);
        // The cursor so far moved unseen in the model; only this call shows the result, in one go.
        Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->select(uno::Any(cursor));
        return S_OK;
    });
    selection->on("get_Font", [frame](LoCall &call) {
        auto *font = new LoObject;
        font->on("put_Size", [frame](LoCall &call) {
            // Converted to float before it goes into the Any, as the command expects its height in
            // that type. Zero and negative sizes are refused.
            const float size = static_cast<float>(call.number(0));
            if (size <= 0)
                return E_FAIL;
            dispatchCommand(frame->frame(), ".uno:FontHeight", {{"FontHeight.Height", uno::Any(size)}});
            return S_OK;
        });
        font->on("get_Size", [frame](LoCall &call) {
            float size = 0;
            Reference<beans::XPropertySet>(viewCursor(frame), uno::UNO_QUERY_THROW)->getPropertyValue("CharHeight") >>= size;
            // Rounded to whole points, halves upwards: 10.5 is answered as 11 and 10.4 as 10. A
            // missing value gives 0.
            call.answer(static_cast<long long>(size + 0.5f));
            return S_OK;
        });
        call.give(font);
        return S_OK;
    });
    return selection;
}

OfficeObject *makeListGalleries()
{
    auto *galleries = new LoObject;
    galleries->on("Item", [](LoCall &call) {
        // Narrowed here because the number travels inside an Any: ApplyListTemplate takes it out
        // as sal_Int32, and a 64-bit value would not convert.
        const sal_Int32 gallery = static_cast<sal_Int32>(call.integer(0));
        auto *object = new LoObject;
        object->on("get_ListTemplates", [gallery](LoCall &call) {
            auto *templates = new LoObject;
            templates->on("Item", [gallery](LoCall &call) {
                // Which template is asked for makes no difference: each one carries just its
                // gallery's number, enough for ApplyListTemplate to choose between bullets and
                // numbering.
                call.give(new LoObject(uno::Any(gallery)));
                return S_OK;
            });
            call.give(templates);
            return S_OK;
        });
        call.give(object);
        return S_OK;
    });
    return galleries;
}

OfficeObject *makeExtension(const std::shared_ptr<LoFrame> &frame)
{
    auto *extension = new LoObject;
    extension->on("newDocument", [frame](LoCall &call) {
        // The answer tells whether a document came out of the load; the call itself returns S_OK
        // either way.
        call.answer(frame->load(rtl::OUString::createFromAscii(frame->kind.newDocument)).is());
        return S_OK;
    });
    extension->on("openDocument", [frame](LoCall &call) {
        const QString file = call.text(0);
        // An empty name is answered with false without asking the office, whereas saveAs reports
        // it as an error.
        call.answer(!file.isEmpty() && frame->load(fileUrl(file)).is());
        return S_OK;
    });
    extension->on("saveAs", [frame](LoCall &call) {
        const QString file = call.text(0);
        if (file.isEmpty())
            return E_FAIL;
        storeDocumentAs(frame->model(), frame->module(), file);
        return S_OK;
    });
    // Every bar, the menu bar among them, of the frame.
    extension->on("showAllToolbars", [frame](LoCall &call) {
        Reference<frame::XLayoutManager> manager;
        Reference<beans::XPropertySet>(frame->frame(), uno::UNO_QUERY_THROW)->getPropertyValue("LayoutManager") >>= manager;
        // One switch on the layout manager covers all the bars, so they need not be gone through
        // one by one.
        manager->setVisible(call.truth(0));
        return S_OK;
    });
    extension->on("get_AllToolbarsVisible", [frame](LoCall &call) {
        Reference<frame::XLayoutManager> manager;
        Reference<beans::XPropertySet>(frame->frame(), uno::UNO_QUERY_THROW)->getPropertyValue("LayoutManager") >>= manager;
        call.answer(bool(manager->isVisible()));
        return S_OK;
    });
    return extension;
}

} // namespace

// Builds the root of the object tree. The objects below it are made anew on each request, so two
// calls of get_ActiveDocument give two wrappers of one document; what must outlast a wrapper lives
// in the office or in protections. The handlers share ownership of the frame, which therefore
// lives at least as long as they do.
OfficeObject *makeWriterApplication(const std::shared_ptr<LoFrame> &frame)
{
    auto *application = new LoObject;
    addSharedApplicationMembers(*application, frame, *kAppExtended);
    application->on("get_Documents", [](LoCall &call) {
        // An object without members of its own: documents are made and opened through the
        // extension's newDocument and openDocument.
        call.give(new LoObject);
        return S_OK;
    });
    application->on("get_ActiveDocument", [frame](LoCall &call) {
        // Asked afresh each time, as a load may have put another document into the frame. Without
        // a text document the call succeeds but gives no object, while get_Selection fails.
        const Reference<text::XTextDocument> document = textDocument(frame);
        if (document.is())
            call.give(makeDocument(frame, document));
        return S_OK;
    });
    application->on("get_Selection", [frame](LoCall &call) {
        if (!textDocument(frame).is())
            return E_FAIL;
        call.give(makeSelection(frame));
        return S_OK;
    });
    application->on("get_ListGalleries", [](LoCall &call) {
        call.give(makeListGalleries());
        return S_OK;
    });
    // The extension is not a member but another interface of the application, and its object is
    // built by this function when that interface is asked for.
    application->onInterface(wpsapi::IID__Application_extend, [frame]() { return makeExtension(frame); });
    return application;
}
