#pragma once

// The scripted office suite installed as the backend for one test, with the
// object graph of an open document of each kind, and the debug lines and
// file dialogs of the office windows caught.

#include "officewindow.h"
#include "scriptedoffice.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class OfficeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setOfficeBackend(office.backend());
        debugLines().clear();
        previousHandler_ = qInstallMessageHandler(&OfficeTest::catchDebug);
        OfficeDocumentWindow::setFileChooser([this](bool save, QWidget *, const QString &caption) {
            chooserCalls << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + caption;
            return chosenFile;
        });
        wordDocument();
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        OfficeDocumentWindow::setFileChooser({});
        setOfficeBackend(OfficeBackend::absent());
    }

    // The log from the first line that starts with prefix on.
    QStringList logFrom(const QString &prefix) const
    {
        const QStringList all = office.log();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith(prefix))
                return all.mid(i);
        return {};
    }

    static QStringList &debugLines()
    {
        static QStringList lines;
        return lines;
    }

    ScriptedOffice office;
    QString chosenFile = QStringLiteral("/tmp/会议纪要.doc");
    QStringList chooserCalls;

private:
    static void catchDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtDebugMsg)
            debugLines() << text;
    }

    void wordDocument()
    {
        ScriptedOffice &o = office;
        o.link("wpsApp", "get_ActiveDocument", "document");
        o.link("wpsApp", "get_Selection", "selection");
        o.link("wpsApp", "get_ListGalleries", "galleries");
        o.link("wpsApp", "get_CommandBars", "bars");
        o.addInterface("wpsApp", wpsapi::IID__Application_extend, "extend");
        o.setValue("extend", "newDocument", KVariant::boolean(true));
        o.setValue("extend", "openDocument", KVariant::boolean(true));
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
        o.link("controls", "get_Item", "control");
    }

    QtMessageHandler previousHandler_ = nullptr;
};
