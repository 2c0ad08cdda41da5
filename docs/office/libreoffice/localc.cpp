// The spreadsheet's automation objects on LibreOffice Calc.
#include "loclient.h"
#include "locommon.h"
#include "loobject.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XTableCharts.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetPageBreak.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableChartsSupplier.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

using namespace css;
using css::uno::Reference;
using css::uno::Sequence;

namespace {

// Null when the frame shows nothing or a document that is no spreadsheet: UNO_QUERY gives an empty
// reference where UNO_QUERY_THROW would throw. get_Sheets and get_ActiveWorkbook test for that
// before they go on.
Reference<sheet::XSpreadsheetDocument> workbook(const std::shared_ptr<LoFrame> &frame)
{
    return Reference<sheet::XSpreadsheetDocument>(frame->model(), uno::UNO_QUERY);
}

// The sheet comes from the view, so it is the one the user sees now. Null without a controller or
// when the view is not a spreadsheet's; the callers then answer without an object.
Reference<sheet::XSpreadsheet> activeSheet(const std::shared_ptr<LoFrame> &frame)
{
    const Reference<sheet::XSpreadsheetView> view(frame->controller(), uno::UNO_QUERY);
    return view.is() ? view->getActiveSheet() : nullptr;
}

// A column width given in characters of the standard font, as the suite
// counts it, in 1/100 mm (7 pixels a character and 5 of padding at 96 dpi).
sal_Int32 columnWidth(double characters) { return static_cast<sal_Int32>((characters * 7 + 5) * 2540.0 / 96.0 + 0.5); }

// Merges a range as one block, or row by row when across is set; with merge false it undoes both
// kinds. For A1:C3, across gives the three strips A1:C1, A2:C2 and A3:C3, a plain merge one cell
// over all nine.
void mergeRange(const Reference<table::XCellRange> &range, bool across, bool merge)
{
    const table::CellRangeAddress area =
        Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress();
    const sal_Int32 rows = area.EndRow - area.StartRow + 1;
    const sal_Int32 columns = area.EndColumn - area.StartColumn + 1;
    // The block as a whole is unmerged first; the loop below then goes through the rows, so that
    // merges made across are undone as well.
    if (!merge)
        Reference<util::XMergeable>(range, uno::UNO_QUERY_THROW)->merge(false);
    if (across || !merge) {
        // Each row of the range on its own.
        for (sal_Int32 row = 0; row < rows; ++row)
            Reference<util::XMergeable>(range->getCellRangeByPosition(0, row, columns - 1, row), uno::UNO_QUERY_THROW)
                ->merge(merge);
        return;
    }
    Reference<util::XMergeable>(range, uno::UNO_QUERY_THROW)->merge(true);
}

OfficeObject *makeRange(const std::shared_ptr<LoFrame> &frame, const Reference<table::XCellRange> &range);

// The font object reads and writes the range's character properties at the moment of the call, so
// it keeps in step with changes made elsewhere. A size set here goes to the whole range.
OfficeObject *makeFont(const Reference<table::XCellRange> &range)
{
    auto *font = new LoObject;
    font->on("put_Size", [range](LoCall &call) {
        const float size = static_cast<float>(call.number(0));
        if (size <= 0)
            return E_FAIL;
        Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)->setPropertyValue("CharHeight", uno::Any(size));
        return S_OK;
    });
    font->on("get_Size", [range](LoCall &call) {
        // The answer is a whole number, rounded half up: a size of 10.5 answers 11, one of 10.4
        // answers 10. put_Size keeps the fraction.
        float size = 0;
        Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)->getPropertyValue("CharHeight") >>= size;
        call.answer(static_cast<long long>(size + 0.5f));
        return S_OK;
    });
    return font;
}

OfficeObject *makeRange(const std::shared_ptr<LoFrame> &frame, const Reference<table::XCellRange> &range)
{
    auto *object = new LoObject(uno::Any(range));
    const table::CellRangeAddress area =
        Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress();
    // Measured once, when the object is made; put_Value later loops over these numbers and does
    // not look at the range's address again.
    const sal_Int32 rows = area.EndRow - area.StartRow + 1;
    const sal_Int32 columns = area.EndColumn - area.StartColumn + 1;
    // put_Value(value type, locale, value): every cell of the range.
    object->on("put_Value", [range, rows, columns](LoCall &call) {
        // The same value goes into each cell. Arguments 0 and 1, type and locale, are not read:
        // the value's text alone decides what kind of content the cell gets.
        for (sal_Int32 row = 0; row < rows; ++row)
            for (sal_Int32 column = 0; column < columns; ++column) {
                // An empty formula clears the cell, setValue stores a number, and setString stores
                // text as it stands, so "=A1" put here does not become a formula.
                const Reference<table::XCell> cell = range->getCellByPosition(column, row);
                bool ok = false;
                const double number = call.text(2).toDouble(&ok);
                if (!call.given(2))
                    cell->setFormula("");
                else if (ok)
                    cell->setValue(number);
                else
                    Reference<text::XText>(cell, uno::UNO_QUERY_THROW)->setString(ou(call.text(2)));
            }
        return S_OK;
    });
    object->on("get_Value", [range](LoCall &call) {
        // The top left cell answers for the whole range. getString gives the text as the cell
        // displays it, so a number comes back in its number format.
        const Reference<table::XCell> cell = range->getCellByPosition(0, 0);
        call.answer(qs(Reference<text::XText>(cell, uno::UNO_QUERY_THROW)->getString()));
        return S_OK;
    });
    object->on("Select", [frame, range](LoCall &) {
        // The selection belongs to the view, not to the document. AddChart, get_Selection and
        // get_ActiveCell read it back from there, so Select has to come before them.
        Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->select(uno::Any(range));
        return S_OK;
    });
    object->on("get_Font", [range](LoCall &call) {
        call.give(makeFont(range));
        return S_OK;
    });
    object->on("AddComment", [range, area](LoCall &call) {
        const Reference<sheet::XSpreadsheet> sheet;
        const Reference<sheet::XSheetAnnotationsSupplier> annotations(
            Reference<sheet::XSheetCellRange>(range, uno::UNO_QUERY_THROW)->getSpreadsheet(), uno::UNO_QUERY_THROW);
        // A note belongs to one cell, so it goes to the range's first: for B2:D4 that is column 1,
        // row 1, both counted from 0.
        table::CellAddress address;
        address.Sheet = area.Sheet;
        address.Column = area.StartColumn;
        address.Row = area.StartRow;
        annotations->getAnnotations()->insertNew(address, ou(call.text(0)));
        return S_OK;
    });
    object->on("get_CommentCount", [range](LoCall &call) {
        // Notes are kept per sheet: the count covers the whole sheet that holds the range.
        const Reference<sheet::XSheetAnnotationsSupplier> annotations(
            Reference<sheet::XSheetCellRange>(range, uno::UNO_QUERY_THROW)->getSpreadsheet(), uno::UNO_QUERY_THROW);
        call.answer(static_cast<long long>(
            Reference<container::XIndexAccess>(annotations->getAnnotations(), uno::UNO_QUERY_THROW)->getCount()));
        return S_OK;
    });
    object->on("Merge", [range](LoCall &call) {
        mergeRange(range, call.truth(0), true);
        return S_OK;
    });
    object->on("UnMerge", [range](LoCall &) {
        mergeRange(range, false, false);
        return S_OK;
    });
    object->on("get_MergeCells", [range](LoCall &call) {
        call.answer(bool(Reference<util::XMergeable>(range, uno::UNO_QUERY_THROW)->getIsMerged()));
        return S_OK;
    });
    object->on("put_RowHeight", [range](LoCall &call) {
        Reference<beans::XPropertySet>(Reference<table::XColumnRowRange>(range, uno::UNO_QUERY_THROW)->getRows(),
                                       uno::UNO_QUERY_THROW)
            ->setPropertyValue("Height", uno::Any(hundredthMm(call.number(0))));
        return S_OK;
    });
    object->on("put_ColumnWidth", [range](LoCall &call) {
        // The width comes in characters. For 10 of them columnWidth reckons (10 * 7 + 5) * 2540 /
        // 96 + 0.5 = 1984.875 and cuts it to 1984, just under 20 mm.
        Reference<beans::XPropertySet>(Reference<table::XColumnRowRange>(range, uno::UNO_QUERY_THROW)->getColumns(),
                                       uno::UNO_QUERY_THROW)
            ->setPropertyValue("Width", uno::Any(columnWidth(call.number(0))));
        return S_OK;
    });
    return object;
}

// The sheet's PageStyle property only names a style in the document's PageStyles family. Sheets
// that name the same style share it, so a change made for one of them shows on the others.
Reference<beans::XPropertySet> pageStyle(const std::shared_ptr<LoFrame> &frame, const Reference<sheet::XSpreadsheet> &sheet)
{
    rtl::OUString name;
    Reference<beans::XPropertySet>(sheet, uno::UNO_QUERY_THROW)->getPropertyValue("PageStyle") >>= name;
    Reference<container::XNameAccess> styles;
    Reference<style::XStyleFamiliesSupplier>(frame->model(), uno::UNO_QUERY_THROW)
        ->getStyleFamilies()
        ->getByName("PageStyles") >>= styles;
    Reference<beans::XPropertySet> style;
    styles->getByName(name) >>= style;
    return style;
}

// The style is looked up once, when this object is made. If the sheet gets another page style
// later, the object goes on writing to the old one, and a fresh get_PageSetup finds the new one.
// The print area is kept at the sheet itself and not in the style.
OfficeObject *makePageSetup(const std::shared_ptr<LoFrame> &frame, const Reference<sheet::XSpreadsheet> &sheet)
{
    auto *setup = new LoObject;
    const Reference<beans::XPropertySet> style = pageStyle(frame, sheet);
    setup->on("put_PrintArea", [sheet](LoCall &call) {
        // Takes a reference such as "A1:C5". setPrintAreas replaces the whole list, so the sheet
        // has exactly one print area afterwards.
        const Reference<table::XCellRange> range = sheet->getCellRangeByName(ou(call.text(0)));
        Reference<sheet::XPrintAreas>(sheet, uno::UNO_QUERY_THROW)
            ->setPrintAreas(sequenceOf({Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress()}));
        return S_OK;
    });
    setup->on("get_PrintArea", [sheet](LoCall &call) {
        // Answers the first area only, in absolute form such as $A$1:$C$5. Without a print area
        // the call succeeds and gives no answer.
        const Sequence<table::CellRangeAddress> areas = Reference<sheet::XPrintAreas>(sheet, uno::UNO_QUERY_THROW)->getPrintAreas();
        if (areas.getLength() == 0)
            return S_OK;
        const table::CellRangeAddress &a = areas[0];
        // Turns positions counted from 0 into a cell name. For column 27, c starts at 28: 27 % 26
        // = 1 gives B, c becomes 27 / 26 = 1, which puts A in front, and then 0, so the result is
        // "AB". Taking 1 off before each division keeps column 25 a single Z.
        const auto name = [](sal_Int32 column, sal_Int32 row) {
            QString letters;
            for (sal_Int32 c = column + 1; c > 0; c = (c - 1) / 26)
                letters.prepend(QChar('A' + (c - 1) % 26));
            return QStringLiteral("$%1$%2").arg(letters).arg(row + 1);
        };
        call.answer(name(a.StartColumn, a.StartRow) + ':' + name(a.EndColumn, a.EndRow));
        return S_OK;
    });
    // 1 portrait, 2 landscape.
    setup->on("put_Orientation", [style](LoCall &call) {
        const bool landscape = call.integer(0) == 2;
        // The present state is read first because the swap below must happen once per real change:
        // asking for landscape twice would otherwise turn the measures back.
        bool now = false;
        style->getPropertyValue("IsLandscape") >>= now;
        if (now != landscape) {
            sal_Int32 width = 0, height = 0;
            style->getPropertyValue("Width") >>= width;
            style->getPropertyValue("Height") >>= height;
            // The flag alone does not turn the paper, so width and height change places with it:
            // upright A4, 21000 by 29700 in 1/100 mm, becomes 29700 by 21000. Both are read before
            // either is written.
            style->setPropertyValue("IsLandscape", uno::Any(landscape));
            style->setPropertyValue("Width", uno::Any(height));
            style->setPropertyValue("Height", uno::Any(width));
        }
        return S_OK;
    });
    setup->on("get_Orientation", [style](LoCall &call) {
        bool landscape = false;
        style->getPropertyValue("IsLandscape") >>= landscape;
        call.answer(landscape ? 2LL : 1LL);
        return S_OK;
    });
    const struct {
        const char *member;
        const char *content;
        int part; // 0 left, 1 centre, 2 right
    } parts[] = {
        {"put_LeftHeader", "RightPageHeaderContent", 0},   {"put_CenterHeader", "RightPageHeaderContent", 1},
        {"put_RightHeader", "RightPageHeaderContent", 2},  {"put_LeftFooter", "RightPageFooterContent", 0},
        {"put_CenterFooter", "RightPageFooterContent", 1}, {"put_RightFooter", "RightPageFooterContent", 2},
    };
    for (const auto &part : parts) {
        // Taken into locals that the lambda captures by value: the table is gone once this
        // function returns, while the members live on.
        const rtl::OUString content = rtl::OUString::createFromAscii(part.content);
        const int which = part.part;
        setup->on(part.member, [style, content, which](LoCall &call) {
            // A text changed in the content object reaches the page style only when the object is
            // written back as the property's value. The other two texts travel in the same object
            // and so keep what they held.
            Reference<sheet::XHeaderFooterContent> texts;
            style->getPropertyValue(content) >>= texts;
            const Reference<text::XText> text =
                which == 0 ? texts->getLeftText() : which == 1 ? texts->getCenterText() : texts->getRightText();
            text->setString(ou(call.text(0)));
            style->setPropertyValue(content, uno::Any(texts));
            return S_OK;
        });
    }
    return setup;
}

// An empty reference means that the provider could not read a picture from the file; AddPicture
// turns that into a failure. UNO takes a URL here, not a system path.
Reference<graphic::XGraphic> loadPicture(const std::shared_ptr<LoFrame> &frame, const QString &file)
{
    const Reference<graphic::XGraphicProvider> provider = graphic::GraphicProvider::create(frame->context());
    return provider->queryGraphic(sequenceOf({property("URL", uno::Any(fileUrl(file)))}));
}

OfficeObject *makeShapes(const std::shared_ptr<LoFrame> &frame, const Reference<sheet::XSpreadsheet> &sheet)
{
    auto *shapes = new LoObject;
    const Reference<drawing::XDrawPage> page =
        Reference<drawing::XDrawPageSupplier>(sheet, uno::UNO_QUERY_THROW)->getDrawPage();
    shapes->on("AddPicture", [frame, page](LoCall &call) {
        // Arguments 3 to 6 are left, top, width and height; 1 and 2 are not read. An empty or
        // unreadable file fails before a shape is made, so nothing is left on the page.
        const QString file = call.text(0);
        const Reference<graphic::XGraphic> picture = file.isEmpty() ? nullptr : loadPicture(frame, file);
        if (!picture.is())
            return E_FAIL;
        const Reference<drawing::XShape> shape(
            Reference<lang::XMultiServiceFactory>(frame->model(), uno::UNO_QUERY_THROW)
                ->createInstance("com.sun.star.drawing.GraphicObjectShape"),
            uno::UNO_QUERY_THROW);
        Reference<beans::XPropertySet>(shape, uno::UNO_QUERY_THROW)->setPropertyValue("Graphic", uno::Any(picture));
        page->add(shape);
        shape->setPosition(awt::Point(hundredthMm(call.number(3)), hundredthMm(call.number(4))));
        shape->setSize(awt::Size(hundredthMm(call.number(5)), hundredthMm(call.number(6))));
        call.give(new LoObject(uno::Any(shape)));
        return S_OK;
    });
    // A column chart over the selected cells.
    shapes->on("AddChart", [frame, sheet](LoCall &call) {
        // The data comes from the selection, not from an argument. A drawn shape or several ranges
        // at once have no single range address, and the call fails.
        const Reference<sheet::XCellRangeAddressable> selected(
            Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->getSelection(),
            uno::UNO_QUERY);
        if (!selected.is())
            return E_FAIL;
        const Reference<table::XTableCharts> charts =
            Reference<table::XTableChartsSupplier>(sheet, uno::UNO_QUERY_THROW)->getCharts();
        // Finds the first free name. The empty name makes the loop run at least once; with the
        // numbers 1 and 2 taken, it stops at 3.
        QString name;
        for (int i = 1; name.isEmpty() || charts->hasByName(ou(name)); ++i)
            name = QStringLiteral("图表%1").arg(i);
        const awt::Rectangle place(hundredthMm(call.number(1)), hundredthMm(call.number(2)),
                                   hundredthMm(call.number(3)), hundredthMm(call.number(4)));
        // The two true values tell the office that the range's first row and first column hold
        // labels, not data.
        charts->addNewByName(ou(name), place, sequenceOf({selected->getRangeAddress()}), true, true);
        return S_OK;
    });
    shapes->on("get_Count", [page](LoCall &call) {
        call.answer(static_cast<long long>(page->getCount()));
        return S_OK;
    });
    return shapes;
}

// The sheet is the object's payload, which Add in makeSheets reads back to place a new sheet
// beside it. The members stay with this sheet even when the user switches to another.
OfficeObject *makeSheet(const std::shared_ptr<LoFrame> &frame, const Reference<sheet::XSpreadsheet> &sheet)
{
    auto *object = new LoObject(uno::Any(sheet));
    object->on("Protect", [sheet](LoCall &call) {
        Reference<util::XProtectable>(sheet, uno::UNO_QUERY_THROW)->protect(ou(call.text(0)));
        return S_OK;
    });
    // A wrong password is refused.
    object->on("Unprotect", [sheet](LoCall &call) {
        Reference<util::XProtectable>(sheet, uno::UNO_QUERY_THROW)->unprotect(ou(call.text(0)));
        return S_OK;
    });
    object->on("get_ProtectContents", [sheet](LoCall &call) {
        call.answer(bool(Reference<util::XProtectable>(sheet, uno::UNO_QUERY_THROW)->isProtected()));
        return S_OK;
    });
    object->on("get_Name", [sheet](LoCall &call) {
        call.answer(qs(Reference<container::XNamed>(sheet, uno::UNO_QUERY_THROW)->getName()));
        return S_OK;
    });
    // get_Range(first, last): the cells between the two, or the
    // reference of first alone ("N3:O4" too).
    object->on("get_Range", [frame, sheet](LoCall &call) {
        QString reference = call.text(0);
        if (call.given(1))
            reference += ':' + call.text(1);
        call.give(makeRange(frame, sheet->getCellRangeByName(ou(reference))));
        return S_OK;
    });
    object->on("get_Shapes", [frame, sheet](LoCall &call) {
        call.give(makeShapes(frame, sheet));
        return S_OK;
    });
    object->on("get_PageSetup", [frame, sheet](LoCall &call) {
        call.give(makePageSetup(frame, sheet));
        return S_OK;
    });
    // One maker for both kinds of break object: rows picks the list that get_Count reads. The list
    // is fetched at each call and holds the automatic breaks as well as those set by hand.
    const auto breaks = [sheet](bool rows) {
        auto *object = new LoObject;
        object->on("get_Count", [sheet, rows](LoCall &call) {
            const Reference<sheet::XSheetPageBreak> pageBreaks(sheet, uno::UNO_QUERY_THROW);
            call.answer(static_cast<long long>(rows ? pageBreaks->getRowPageBreaks().getLength()
                                                    : pageBreaks->getColumnPageBreaks().getLength()));
            return S_OK;
        });
        return object;
    };
    object->on("get_HPageBreaks", [breaks](LoCall &call) {
        call.give(breaks(true));
        return S_OK;
    });
    object->on("get_VPageBreaks", [breaks](LoCall &call) {
        call.give(breaks(false));
        return S_OK;
    });
    return object;
}

// The model is fixed when the object is made, so Save and _SaveAs act on this document.
// get_ActiveSheet differs: it asks the frame for the sheet shown at the time of the call.
OfficeObject *makeWorkbook(const std::shared_ptr<LoFrame> &frame, const Reference<frame::XModel> &model)
{
    auto *object = new LoObject(uno::Any(model));
    object->on("Activate", [](LoCall &) { return S_OK; }); // the frame shows it already
    object->on("Save", [model](LoCall &) {
        // A document that was never stored has no location, and store() would throw; _SaveAs has
        // to give it one first.
        const Reference<frame::XStorable> storable(model, uno::UNO_QUERY_THROW);
        if (!storable->hasLocation())
            return E_FAIL;
        storable->store();
        return S_OK;
    });
    object->on("_SaveAs", [frame, model](LoCall &call) {
        const QString file = call.text(0);
        if (file.isEmpty())
            return E_FAIL;
        storeDocumentAs(model, frame->module(), file);
        return S_OK;
    });
    // The document counted as saved, or changed.
    object->on("put_Saved", [model](LoCall &call) {
        // Saved is the opposite of UNO's modified flag, hence the negation here and in get_Saved.
        // Only the flag changes; nothing is written to disk.
        Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->setModified(!call.truth(0));
        return S_OK;
    });
    object->on("get_Saved", [model](LoCall &call) {
        call.answer(!Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->isModified());
        return S_OK;
    });
    object->on("get_ActiveSheet", [frame](LoCall &call) {
        const Reference<sheet::XSpreadsheet> sheet = activeSheet(frame);
        if (sheet.is())
            call.give(makeSheet(frame, sheet));
        return S_OK;
    });
    object->on("ExportAsFixedFormat", [frame, model](LoCall &call) {
        const QString file = call.text(1);
        if (call.integer(0) != 0 || file.isEmpty())
            return E_FAIL;
        exportPdf(model, frame->module(), file);
        return S_OK;
    });
    return object;
}

// The workbook is asked of the frame at each call, so the collection follows when another file is
// opened. The frame must hold a workbook, which get_Sheets checks before it makes this object.
OfficeObject *makeSheets(const std::shared_ptr<LoFrame> &frame)
{
    auto *sheets = new LoObject;
    const auto all = [frame] { return workbook(frame)->getSheets(); };
    sheets->on("get_Count", [all](LoCall &call) {
        call.answer(static_cast<long long>(Reference<container::XIndexAccess>(all(), uno::UNO_QUERY_THROW)->getCount()));
        return S_OK;
    });
    sheets->on("get_Item", [frame, all](LoCall &call) {
        const Reference<container::XIndexAccess> indexed(all(), uno::UNO_QUERY_THROW);
        // Callers count from 1, UNO from 0: with three sheets, 3 becomes index 2, while 0 and 4
        // are refused.
        const long long index = call.integer(0);
        if (index < 1 || index > indexed->getCount())
            return E_FAIL;
        Reference<sheet::XSpreadsheet> sheet;
        indexed->getByIndex(static_cast<sal_Int32>(index - 1)) >>= sheet;
        call.give(makeSheet(frame, sheet));
        return S_OK;
    });
    // Add(before, after, count, type, locale): one new sheet after the
    // sheet given, or before it.
    sheets->on("Add", [frame, all](LoCall &call) {
        const Reference<sheet::XSpreadsheets> spreadsheets = all();
        const Reference<container::XIndexAccess> indexed(spreadsheets, uno::UNO_QUERY_THROW);
        Reference<sheet::XSpreadsheet> anchor;
        // A sheet given as before wins over one given as after. If the payload read is no sheet,
        // anchor stays empty and the loop does not run.
        const bool after = !call.given(0);
        call.payload(after ? 1 : 0) >>= anchor;
        // The end is the default. With three sheets and the second as anchor, found at i = 1, the
        // new sheet gets position 2 when it goes after and 1 when it goes before.
        sal_Int16 position = static_cast<sal_Int16>(indexed->getCount());
        for (sal_Int32 i = 0; anchor.is() && i < indexed->getCount(); ++i) {
            Reference<sheet::XSpreadsheet> each;
            indexed->getByIndex(i) >>= each;
            if (each == anchor)
                position = static_cast<sal_Int16>(after ? i + 1 : i);
        }
        // Numbering starts one past the count: with three sheets "Sheet4" is tried first, and
        // "Sheet5" if that name is taken.
        QString name;
        for (int i = indexed->getCount() + 1; name.isEmpty() || spreadsheets->hasByName(ou(name)); ++i)
            name = QStringLiteral("Sheet%1").arg(i);
        spreadsheets->insertNewByName(ou(name), position);
        Reference<sheet::XSpreadsheet> made;
        spreadsheets->getByName(ou(name)) >>= made;
        call.give(makeSheet(frame, made));
        return S_OK;
    });
    return sheets;
}

} // namespace

// Builds the root of the object tree. The members hold the frame by shared_ptr, so the LoFrame
// stays in memory as long as they do, even after it was closed or the client took a new one.
OfficeObject *makeCalcApplication(const std::shared_ptr<LoFrame> &frame)
{
    auto *application = new LoObject;
    addSharedApplicationMembers(*application, frame, wpsapiex::IID__EtApplicationEx);
    application->on("get_Workbooks", [frame](LoCall &call) {
        auto *workbooks = new LoObject;
        workbooks->on("Add", [frame](LoCall &call) {
            // The frame shows one document at a time: the new workbook takes the place of the one
            // loaded before, as it does in _Open.
            const Reference<frame::XModel> model = frame->load(rtl::OUString::createFromAscii(frame->kind.newDocument));
            if (!model.is())
                return E_FAIL;
            call.give(makeWorkbook(frame, model));
            return S_OK;
        });
        workbooks->on("_Open", [frame](LoCall &call) {
            const QString file = call.text(0);
            const Reference<frame::XModel> model = file.isEmpty() ? nullptr : frame->load(fileUrl(file));
            if (!model.is())
                return E_FAIL;
            call.give(makeWorkbook(frame, model));
            return S_OK;
        });
        call.give(workbooks);
        return S_OK;
    });
    application->on("get_ActiveWorkbook", [frame](LoCall &call) {
        if (workbook(frame).is())
            call.give(makeWorkbook(frame, frame->model()));
        return S_OK;
    });
    application->on("get_ActiveSheet", [frame](LoCall &call) {
        const Reference<sheet::XSpreadsheet> sheet = activeSheet(frame);
        if (sheet.is())
            call.give(makeSheet(frame, sheet));
        return S_OK;
    });
    application->on("get_Sheets", [frame](LoCall &call) {
        if (!workbook(frame).is())
            return E_FAIL;
        call.give(makeSheets(frame));
        return S_OK;
    });
    application->on("get_Selection", [frame](LoCall &call) {
        // A selection that is no single cell range, such as a picture, gives no object, and the
        // call still succeeds; get_ActiveCell fails in that case.
        const Reference<table::XCellRange> range(
            Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->getSelection(), uno::UNO_QUERY);
        if (range.is())
            call.give(makeRange(frame, range));
        return S_OK;
    });
    application->on("get_ActiveCell", [frame](LoCall &call) {
        const Reference<table::XCellRange> range(
            Reference<view::XSelectionSupplier>(frame->controller(), uno::UNO_QUERY_THROW)->getSelection(), uno::UNO_QUERY);
        if (!range.is())
            return E_FAIL;
        // Positions count from the selection's own corner, so for a selected C4:E9 this is C4.
        call.give(makeRange(frame, range->getCellRangeByPosition(0, 0, 0, 0)));
        return S_OK;
    });
    return application;
}
