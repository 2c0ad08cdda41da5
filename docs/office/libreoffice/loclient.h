#pragma once

// The client of one document kind (word processor, presentation,
// spreadsheet) on LibreOffice. Its "program" is a frame of the one office
// process, made inside the X window that the embedding container hands
// over with its arguments ("-x11embed", window id, width, height), with the
// kind's empty document in it. The window's automation calls act on that
// frame and its document; the application object of each kind is made in
// lowriter.cpp, localc.cpp and loimpress.cpp.

#include "lowindowsizer.h"
#include "officeapi.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>

struct LoKind {
    const char *name;         // "wps", "wpp", "et"
    const char *newDocument;  // the factory URL of an empty document
    const char *module;       // the document service, the module of its settings
    const char *buttonBar;    // the tool bar whose buttons hideToolBtn hides
};

class LoEventListener;
class LoFrame;

class LoClient : public IKRpcClient
{
public:
    explicit LoClient(const LoKind &kind);

    HRESULT setProcessPath(BSTR path) override;
    HRESULT setProcessArgs(int count, BSTR *args) override;
    HRESULT getWpsApplication(OfficeObject **application) override;
    HRESULT getWppApplication(OfficeObject **application) override;
    HRESULT getEtApplication(OfficeObject **application) override;
    HRESULT registerEvent(IUnknown *source, const IID &events, const char16_t *name,
                          OfficeEventFunction callback) override;
    HRESULT setHotKey(const char16_t *key, bool allowed) override;
    HRESULT resizeWindow(int width, int height) override;

    // An event of the office about a document (bridge threads).
    void documentEvent(const rtl::OUString &event, const css::uno::Reference<css::uno::XInterface> &source);

private:
    HRESULT application(const char *kindName, OfficeObject **application);

    const LoKind &kind_;
    quint64 window_ = 0;
    LoWindowSizer *const sizer_ = new LoWindowSizer; // never freed, as the client
    std::shared_ptr<LoFrame> frame_;
    QMap<QString, bool> hotKeys_;

    struct Registration {
        QString name;
        OfficeEventFunction callback;
    };
    std::mutex eventsMutex_;
    std::vector<Registration> registrations_;
    css::uno::Reference<css::document::XDocumentEventListener> listener_;
    css::uno::Reference<css::uno::XComponentContext> listenedContext_;
};

// One kind's frame in the document page and the document shown in it.
class LoFrame
{
public:
    explicit LoFrame(const LoKind &kind) : kind(kind) {}

    // Makes the frame inside the X window with the kind's empty document;
    // the sizer keeps the frame's window at the X window's size.
    bool open(quint64 window, LoWindowSizer &sizer);
    // Whether the frame is still there (the office may have gone).
    bool alive() const;
    // Closes the frame, asking first to save a changed document; false
    // when the user keeps the document (the frame stays).
    bool close();
    // Puts the document at url (a file URL or a factory URL) in the frame
    // in place of the one there; null when it cannot be loaded.
    css::uno::Reference<css::frame::XModel> load(const rtl::OUString &url);

    css::uno::Reference<css::frame::XFrame> frame() const { return frame_; }
    css::uno::Reference<css::frame::XController> controller() const;
    css::uno::Reference<css::frame::XModel> model() const;
    css::uno::Reference<css::uno::XComponentContext> context() const;
    rtl::OUString module() const { return rtl::OUString::createFromAscii(kind.module); }
    // Whether source is the document of this frame (any thread).
    bool shows(const css::uno::Reference<css::uno::XInterface> &source) const;

    // The hot-key table applied to the kind's documents.
    void applyHotKey(const QString &key, bool allowed);

    const LoKind &kind;

private:
    void watch(const css::uno::Reference<css::frame::XModel> &model);

    css::uno::Reference<css::frame::XFrame> frame_;
    css::uno::Reference<css::awt::XWindow> window_;
    mutable std::mutex watchedMutex_;
    css::uno::Reference<css::uno::XInterface> watched_;
    // Key bindings of the kind's module as they were before the table
    // changed them ("" for none).
    QMap<QString, rtl::OUString> originalBindings_;
};

// The application object of each kind, over its frame.
OfficeObject *makeWriterApplication(const std::shared_ptr<LoFrame> &frame);
OfficeObject *makeCalcApplication(const std::shared_ptr<LoFrame> &frame);
OfficeObject *makeImpressApplication(const std::shared_ptr<LoFrame> &frame);
// What the three kinds share on their application: the command bars, the
// extended application (window id and forced backup) and the quit.
class LoObject;
void addSharedApplicationMembers(LoObject &application, const std::shared_ptr<LoFrame> &frame,
                                 const IID &extendedInterface);
// A document object for an event's callback.
OfficeObject *makeEventDocument(const css::uno::Reference<css::uno::XInterface> &model);
