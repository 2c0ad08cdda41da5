#pragma once

// The office suite's automation as the document windows call it: the RPC
// client that starts or reaches a program, the automation objects of the
// etapi, wpsapi, wppapi, wpsapiex and ksoapi namespaces, the interface ids
// and the event registration.
//
// Every automation object is reached late-bound, the way the suite's own
// dispatch interfaces allow: one Invoke with the member's name as the suite
// names it ("get_ActiveDocument", "put_Visible", "AddPicture"...), the
// arguments in order and the out-arguments (an object, a value). The
// namespaces name the objects as the suite does so that the code reads like
// the calls it makes. A backend (officebackend.h) provides the clients.

#include "kfcbase.h"

// One automation object of the suite.
class OfficeObject : public IUnknown
{
public:
    // Calls the member. object: an out object, handed over with its own
    // reference (null when the member gives none); value: an out value that
    // the caller clears. A negative result is a failure.
    virtual HRESULT Invoke(const char *member, const VARIANT *args, int count, OfficeObject **object,
                           VARIANT *value) = 0;

protected:
    ~OfficeObject() = default;
};

extern const IID IID_OfficeObject;

// The suite's object names. Each is an automation object.
namespace ksoapi {
using _CommandBars = OfficeObject;
using CommandBar = OfficeObject;
using CommandBarControls = OfficeObject;
using CommandBarControl = OfficeObject;
} // namespace ksoapi
namespace wpsapi {
using _Application = OfficeObject;
using _Application_extend = OfficeObject;
using Documents = OfficeObject;
using _Document = OfficeObject;
extern const IID IID__Application_extend;
extern const IID DIID_ApplicationEvents4;
} // namespace wpsapi
namespace wppapi {
using _Application = OfficeObject;
using Presentations = OfficeObject;
using _Presentation = OfficeObject;
extern const IID IID_EApplication;
} // namespace wppapi
namespace etapi {
using _Application = OfficeObject;
using Workbooks = OfficeObject;
using _Workbook = OfficeObject;
using _Worksheet = OfficeObject;
} // namespace etapi
extern const IID DIID_AppEvents; // the spreadsheet's application events
namespace wpsapiex {
using _ApplicationEx = OfficeObject;
using PrintoutPageEx = OfficeObject;
extern const IID IID__WpsApplicationEx;
extern const IID IID__WppApplicationEx;
extern const IID IID__EtApplicationEx;
extern const IID DIID_ApplicationEventsEx;
} // namespace wpsapiex

// The event callbacks have the suite's event signatures; registerEvent
// takes any of them as this type and the caller of the event casts back.
using OfficeEventFunction = void (*)();
using DocumentCloseEvent = HRESULT (*)(wpsapi::_Document *document, short *cancel);
using DocumentSaveEvent = HRESULT (*)(wpsapi::_Document *document, short *saveAsUi, short *cancel);
using PresentationEvent = HRESULT (*)(wppapi::_Presentation *presentation);
using PresentationPrintEvent = HRESULT (*)(wppapi::_Presentation *presentation, wpsapiex::PrintoutPageEx *page);

// The RPC client of one program kind. It belongs to the backend: the
// windows never free it.
class IKRpcClient
{
public:
    virtual HRESULT setProcessPath(BSTR path) = 0;
    virtual HRESULT setProcessArgs(int count, BSTR *args) = 0;
    // Starts or reaches the program; 0 means success. One of the three per
    // client kind.
    virtual HRESULT getWpsApplication(OfficeObject **application) = 0;
    virtual HRESULT getWppApplication(OfficeObject **application) = 0;
    virtual HRESULT getEtApplication(OfficeObject **application) = 0;
    virtual HRESULT registerEvent(IUnknown *source, const IID &events, const char16_t *name,
                                  OfficeEventFunction callback) = 0;
    // The hot-key table of the program's window: a key sequence in Qt's
    // portable text ("Ctrl+S") that the program lets through or swallows.
    // A program whose key presses never pass through our widgets applies
    // the table itself.
    virtual HRESULT setHotKey(const char16_t *key, bool allowed) = 0;
    // The embedding container's new size. A program that made its window
    // inside the container (nothing to wrap) keeps its window that size;
    // one whose window is wrapped follows the wrapper and ignores it.
    virtual HRESULT resizeWindow(int /*width*/, int /*height*/) { return S_OK; }

protected:
    ~IKRpcClient() = default;
};

// The client factories (0 means success), answered by the current backend.
HRESULT createWpsRpcInstance(IKRpcClient **client);
HRESULT createWppRpcInstance(IKRpcClient **client);
HRESULT createEtRpcInstance(IKRpcClient **client);
