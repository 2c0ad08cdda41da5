/*
 * Runs one window class against a scripted office and compares what it shows and calls with what a
 * test expects. SetUp points the process-wide hooks (backend, message handler, file chooser) at
 * the fixture and fills in the object graph specialised for the window type; TearDown undoes the
 * hooks. A test then takes a window from started(), or gives runCommandTable a table that starts
 * one per case. The scripted office is shared by the window and the test: the window calls into
 * it, and the test reads its log, failures and reference count.
 */
#pragma once

// One fixture for the three embedded office windows: the scripted office
// suite installed as the backend for one test, with the object graph of an
// open document of the window's kind, the debug lines and file dialogs of
// the office windows caught, started windows and the table of commands.

#include "etmainwindow.h"
#include "modalwatcher.h"
#include "officewindow.h"
#include "scriptedoffice.h"
#include "wpsmainwindow.h"
#include "wppmainwindow.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// The objects an open document of each kind reaches.
template <typename Window>
void openDocumentGraph(ScriptedOffice &o);

// A full specialisation is not inline by itself; without the keyword, two sources including this
// header would define it twice. The primary template has no body, so a window type without a
// specialisation fails at link time.
template <>
inline void openDocumentGraph<WPSMainWindow>(ScriptedOffice &o)
{
    o.link("wpsApp", "get_ActiveDocument", "document");
    o.link("wpsApp", "get_Selection", "selection");
    o.link("wpsApp", "get_ListGalleries", "galleries");
    o.link("wpsApp", "get_CommandBars", "bars");
    o.addInterface("wpsApp", wpsapi::IID__Application_extend, "extend");
    o.setValue("extend", "newDocument", KVariant::boolean(true));
    o.setValue("extend", "openDocument", KVariant::boolean(true));
    // Links chain by name: the third argument here is the first of the next line, so document,
    // sections, section, headers, header and headerRange form one path. A misspelt name breaks the
    // path from there on.
    o.link("document", "get_Sections", "sections");
    o.link("sections", "Item", "section");
    o.link("section", "get_Headers", "headers");
    o.link("headers", "Item", "header");
    o.link("header", "get_Range", "headerRange");
    o.link("section", "get_Footers", "footers");
    o.link("footers", "Item", "footer");
    o.link("footer", "get_Range", "footerRange");
    o.setValue("document", "get_Saved", KVariant::boolean(true));
    o.setValue("document", "ComputeStatistics", KVariant::i4(3));
    o.link("document", "get_Hyperlinks", "hyperlinks");
    o.link("document", "get_Content", "content");
    o.link("document", "get_Tables", "tables");
    o.link("document", "get_Shapes", "shapes");
    o.link("selection", "get_Range", "range");
    o.link("selection", "get_Font", "font");
    o.setValue("selection", "get_End", KVariant::i4(4));
    o.link("range", "get_ListFormat", "listFormat");
    o.link("galleries", "Item", "gallery");
    o.link("gallery", "get_ListTemplates", "templates");
    o.link("templates", "Item", "template");
    o.link("bars", "get_Item", "bar");
    o.link("bar", "get_Controls", "controls");
    o.setValue("controls", "get_Count", KVariant::i4(3));
    // The link carries no index, so the three controls counted above share the one name "control".
    o.link("controls", "get_Item", "control");
}

template <>
inline void openDocumentGraph<EtMainWindow>(ScriptedOffice &o)
{
    o.link("etApp", "get_ActiveWorkbook", "book");
    o.link("etApp", "get_ActiveSheet", "sheet");
    o.link("etApp", "get_Sheets", "sheets");
    o.link("etApp", "get_ActiveCell", "cell");
    o.link("etApp", "get_Selection", "chosen");
    o.link("etApp", "get_CommandBars", "bars");
    // The same name as under "etApp", so the sheet reached through the workbook and the one
    // reached through the application are one object.
    o.link("book", "get_ActiveSheet", "sheet");
    o.setValue("book", "get_Saved", KVariant::boolean(true));
    o.link("workbooks", "Add", "newBook");
    o.link("workbooks", "_Open", "openedBook");
    o.link("sheet", "get_Range", "cells");
    o.link("sheet", "get_PageSetup", "setup");
    o.link("sheet", "get_Shapes", "sheetShapes");
    o.link("sheet", "get_HPageBreaks", "across");
    o.link("sheet", "get_VPageBreaks", "down");
    o.link("cells", "get_Font", "cellFont");
    o.setValue("sheets", "get_Count", KVariant::i4(3));
    o.link("sheets", "get_Item", "lastSheet");
    o.link("bars", "get_Item", "bar");
}

template <>
inline void openDocumentGraph<WPPMainWindow>(ScriptedOffice &o)
{
    o.link("wppApp", "get_ActivePresentation", "presentation");
    o.link("wppApp", "get_ActiveWindow", "docWindow");
    // New presentations get names of their own: failing "newSlides.Add" leaves "slides.Add" of the
    // open presentation working.
    o.link("presentations", "Add", "newPresentation");
    o.link("presentations", "Open", "openedPresentation");
    o.link("newPresentation", "get_Slides", "newSlides");
    o.link("newSlides", "Add", "firstSlide");
    o.link("presentation", "get_Slides", "slides");
    o.link("presentation", "get_SlideShowSettings", "show");
    o.link("presentation", "get_PrintOptions", "printOptions");
    o.link("presentation", "get_PageSetup", "pageSetup");
    o.link("presentation", "get_SectionProperties", "sections");
    o.setValue("sections", "get_Count", KVariant::i4(2));
    o.link("slides", "Item", "slide");
    o.link("slides", "Add", "addedSlide");
    o.link("slide", "get_Shapes", "slideShapes");
    o.link("slideShapes", "AddPicture", "picture");
    o.link("slideShapes", "AddTable", "table");
    o.link("docWindow", "get_Selection", "selection");
    o.link("selection", "get_TextRange", "text");
    o.link("selection", "get_SlideRange", "slideRange");
    o.link("slideRange", "get_Shapes", "rangeShapes");
    o.link("rangeShapes", "AddMediaObject", "sound");
    o.link("rangeShapes", "AddTextbox", "textbox");
    o.link("textbox", "get_TextFrame", "frame");
    o.link("frame", "get_TextRange", "boxText");
    o.link("text", "get_ActionSettings", "actions");
    o.link("text", "Characters", "characters");
    o.link("actions", "Item", "action");
    o.link("action", "get_Hyperlink", "link");
}

// One command by name, with a failing step, and what it must leave.
struct CommandCase {
    const char *command;
    const char *failing; // object.member, "" for none
    const char *report;  // the box (or the debug line), "" for none
    // The whole log in order, from the click until just before the window is destroyed; start-up
    // calls are not in it.
    QStringList calls;
};

template <typename Window>
class OfficeWindowTest : public ::testing::Test
{
protected:
    // Where a command's report shows.
    enum class Report { Box, DebugLine };

    void SetUp() override
    {
        setOfficeBackend(office.backend());
        // The list is static and outlives each fixture, so lines of an earlier test would still be
        // in it.
        debugLines().clear();
        previousHandler_ = qInstallMessageHandler(&OfficeWindowTest::catchDebug);
        // The lambda holds this fixture's address, which is why TearDown must replace it before
        // the fixture is destroyed.
        OfficeDocumentWindow::setFileChooser([this](bool save, QWidget *, const QString &caption) {
            chooserCalls << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + caption;
            return chosenFile;
        });
        openDocumentGraph<Window>(office);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        OfficeDocumentWindow::setFileChooser({});
        setOfficeBackend(OfficeBackend::absent());
    }

    // A started window; its start-up calls are dropped from the log.
    std::unique_ptr<Window> started()
    {
        auto window = std::make_unique<Window>();
        window->initApp();
        office.clearLog();
        return window;
    }

    // Each case on a window of its own, started on a clean graph: the
    // report and the calls, and every reference given back once the window
    // is gone.
    void runCommandTable(const std::vector<CommandCase> &cases, Report report = Report::Box)
    {
        for (const CommandCase &c : cases) {
            const QString failing = QString::fromUtf8(c.failing);
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(c.command), failing).toStdString());
            auto window = started();
            // Set only after the window has started, so start-up never meets the failure. The name
            // splits at its first dot: "document.get_Saved" becomes "document" and "get_Saved".
            if (!failing.isEmpty())
                office.fail(failing.section('.', 0, 0), failing.section('.', 1));
            debugLines().clear();
            // Has to exist before the click, since a modal box runs inside that call.
            ModalWatcher watcher;
            window->slotButtonClick(QString::fromUtf8(c.command));
            // An empty report expects no report at all, any other exactly one. The pointer is
            // dereferenced, so it must not be null.
            const QStringList expected = *c.report ? QStringList{QString::fromUtf8(c.report)} : QStringList{};
            // Only the channel chosen by the argument is compared; the other one is not checked.
            EXPECT_EQ(report == Report::DebugLine ? debugLines() : watcher.texts(), expected);
            EXPECT_EQ(office.log(), c.calls);
            // The window goes before the count, as references it still holds would be counted as
            // outstanding. The failure stays in force until after that, then is cleared for the
            // next case.
            window.reset();
            EXPECT_EQ(office.outstandingReferences(), 0);
            office.clearFailures();
        }
    }

    static QStringList &debugLines()
    {
        // Static because the message handler is a plain function pointer with no fixture to reach.
        // Each window type has its own list.
        static QStringList lines;
        return lines;
    }

    ScriptedOffice office;
    // Read at each chooser call, so a test can change it after SetUp.
    QString chosenFile = QStringLiteral("/tmp/会议纪要.doc");
    // One entry per call, "save " or "open " followed by the caption. runCommandTable does not
    // clear it, so entries add up over the cases.
    QStringList chooserCalls;

private:
    static void catchDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Messages of other types are dropped, not passed to the previous handler, so warnings
        // stay unseen during a test.
        if (type == QtDebugMsg)
            debugLines() << text;
    }

    QtMessageHandler previousHandler_ = nullptr;
};

using WordWindowTest = OfficeWindowTest<WPSMainWindow>;
using SheetWindowTest = OfficeWindowTest<EtMainWindow>;
using PresentationWindowTest = OfficeWindowTest<WPPMainWindow>;
