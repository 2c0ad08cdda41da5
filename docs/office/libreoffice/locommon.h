#pragma once

// Small helpers shared by the LibreOffice backend: text and path
// conversions, units, settings, command dispatch and storing.

#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <initializer_list>
#include <utility>

inline rtl::OUString ou(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), text.size());
}
inline QString qs(const rtl::OUString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getStr()), text.getLength());
}
// A file URL of the office for a local path.
rtl::OUString fileUrl(const QString &path);

// Points (the interface's unit of lengths) in 1/100 mm (the office's).
inline sal_Int32 hundredthMm(double points) { return static_cast<sal_Int32>(points * 2540.0 / 72.0 + 0.5); }

// A sequence of the values given.
template <typename T>
css::uno::Sequence<T> sequenceOf(std::initializer_list<T> values)
{
    return css::uno::Sequence<T>(values.begin(), static_cast<sal_Int32>(values.size()));
}

css::beans::PropertyValue property(const char *name, const css::uno::Any &value);

// Sets one configuration value of the office and keeps it.
void setOfficeSetting(const css::uno::Reference<css::uno::XComponentContext> &context, const char *nodePath,
                      const char *name, const css::uno::Any &value);

css::uno::Any officeSetting(const css::uno::Reference<css::uno::XComponentContext> &context, const char *nodePath,
                            const char *name);

// Runs a command of the frame (".uno:...") with its arguments, as its menu
// entry or key would, and waits for it.
css::uno::Any dispatchCommand(const css::uno::Reference<css::frame::XFrame> &frame, const char *command,
                              std::initializer_list<std::pair<const char *, css::uno::Any>> arguments = {});

// The filter that writes path in the format its extension names, for a
// document of the module (empty: the module's own format).
rtl::OUString exportFilter(const rtl::OUString &module, const QString &path);
// Stores the document under path in the format its extension names: the
// document then lives there.
void storeDocumentAs(const css::uno::Reference<css::frame::XModel> &model, const rtl::OUString &module,
                     const QString &path);
// Writes a PDF copy of the document.
void exportPdf(const css::uno::Reference<css::frame::XModel> &model, const rtl::OUString &module, const QString &path);
