/*
 * Turns the backend's plain paths, names and values into the UNO calls that configure the office,
 * run commands and store documents. Settings go through a configuration node opened afresh for
 * each read or write, and commands go through a dispatch helper made in the office process's
 * context. Both ways of storing look up a filter from the document's module and a file extension,
 * then hand the document a file URL. Interfaces are mostly queried with UNO_QUERY_THROW, so a null
 * or unsuitable object ends in a UNO exception that callers must expect.
 */
#include "locommon.h"

#include "loprocess.h"

#include <QFileInfo>
#include <QUrl>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>

using namespace css;
using css::uno::Reference;
using css::uno::Sequence;

rtl::OUString fileUrl(const QString &path)
{
    return ou(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

beans::PropertyValue property(const char *name, const uno::Any &value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

namespace {

// A node of the office's configuration, through the service named.
Reference<uno::XInterface> settingsNode(const Reference<uno::XComponentContext> &context, const char *nodePath,
                                        const char *service)
{
    const Reference<lang::XMultiServiceFactory> provider = configuration::theDefaultProvider::get(context);
    // The configuration provider takes the node to open as a named argument, "nodepath", wrapped
    // in an Any.
    beans::NamedValue path;
    path.Name = "nodepath";
    path.Value <<= rtl::OUString::createFromAscii(nodePath);
    return provider->createInstanceWithArguments(rtl::OUString::createFromAscii(service), sequenceOf({uno::Any(path)}));
}

} // namespace

void setOfficeSetting(const Reference<uno::XComponentContext> &context, const char *nodePath, const char *name,
                      const uno::Any &value)
{
    const Reference<container::XNameReplace> node(
        settingsNode(context, nodePath, "com.sun.star.configuration.ConfigurationUpdateAccess"), uno::UNO_QUERY_THROW);
    node->replaceByName(rtl::OUString::createFromAscii(name), value);
    // The replaced value is only pending in this update access until it is committed; without this
    // call it would be lost with the node.
    Reference<util::XChangesBatch>(node, uno::UNO_QUERY_THROW)->commitChanges();
}

uno::Any officeSetting(const Reference<uno::XComponentContext> &context, const char *nodePath, const char *name)
{
    // Reading needs only the read-only access service, so nothing has to be committed here.
    const Reference<container::XNameAccess> node(
        settingsNode(context, nodePath, "com.sun.star.configuration.ConfigurationAccess"), uno::UNO_QUERY_THROW);
    return node->getByName(rtl::OUString::createFromAscii(name));
}

uno::Any dispatchCommand(const Reference<frame::XFrame> &frame, const char *command,
                         std::initializer_list<std::pair<const char *, uno::Any>> arguments)
{
    // The sequence gets its full size first because the loop writes through a raw pointer; with no
    // arguments it stays empty and the loop does not run.
    Sequence<beans::PropertyValue> properties(static_cast<sal_Int32>(arguments.size()));
    auto *out = properties.getArray();
    for (const auto &argument : arguments)
        *out++ = property(argument.first, argument.second);
    const Reference<frame::XDispatchHelper> helper = frame::DispatchHelper::create(LoProcess::instance().context());
    // "_self" aims the command at this very frame, so no search flags are needed.
    return helper->executeDispatch(Reference<frame::XDispatchProvider>(frame, uno::UNO_QUERY_THROW),
                                   rtl::OUString::createFromAscii(command), "_self", 0, properties);
}

rtl::OUString exportFilter(const rtl::OUString &module, const QString &path)
{
    // Only the part after the last dot counts, in lower case: "Report.v2.DOCX" gives "docx".
    const QString extension = QFileInfo(path).suffix().toLower();
    const struct {
        const char *module;
        const char *extension;
        const char *filter;
    } filters[] = {
        {"com.sun.star.text.TextDocument", "docx", "MS Word 2007 XML"},
        {"com.sun.star.text.TextDocument", "doc", "MS Word 97"},
        {"com.sun.star.text.TextDocument", "rtf", "Rich Text Format"},
        {"com.sun.star.text.TextDocument", "txt", "Text"},
        {"com.sun.star.text.TextDocument", "pdf", "writer_pdf_Export"},
        {"com.sun.star.sheet.SpreadsheetDocument", "xlsx", "Calc MS Excel 2007 XML"},
        {"com.sun.star.sheet.SpreadsheetDocument", "xls", "MS Excel 97"},
        {"com.sun.star.sheet.SpreadsheetDocument", "csv", "Text - txt - csv (StarCalc)"},
        {"com.sun.star.sheet.SpreadsheetDocument", "pdf", "calc_pdf_Export"},
        {"com.sun.star.presentation.PresentationDocument", "pptx", "Impress MS PowerPoint 2007 XML"},
        {"com.sun.star.presentation.PresentationDocument", "ppt", "MS PowerPoint 97"},
        {"com.sun.star.presentation.PresentationDocument", "pdf", "impress_pdf_Export"},
    };
    // Module and extension must both match, since "pdf" has a different filter for each module. A
    // text document with "xlsx" matches no row and gets the empty string.
    for (const auto &entry : filters)
        if (module.equalsAscii(entry.module) && extension == QLatin1String(entry.extension))
            return rtl::OUString::createFromAscii(entry.filter);
    return rtl::OUString();
}

void storeDocumentAs(const Reference<frame::XModel> &model, const rtl::OUString &module, const QString &path)
{
    const rtl::OUString filter = exportFilter(module, path);
    Sequence<beans::PropertyValue> arguments;
    // With no known filter, FilterName is left out rather than passed empty.
    if (!filter.isEmpty())
        arguments = sequenceOf({property("FilterName", uno::Any(filter))});
    Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)->storeAsURL(fileUrl(path), arguments);
}

void exportPdf(const Reference<frame::XModel> &model, const rtl::OUString &module, const QString &path)
{
    QString pdf = path;
    // The made-up name serves only to pick the module's PDF filter, so the output is PDF whatever
    // extension path has.
    const rtl::OUString filter = exportFilter(module, QStringLiteral("x.pdf"));
    // Unlike storeAsURL, storeToURL leaves the document's own location unchanged, so later saves
    // do not go to the PDF.
    Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
        ->storeToURL(fileUrl(pdf), sequenceOf({property("FilterName", uno::Any(filter))}));
}
