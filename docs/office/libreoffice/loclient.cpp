/*
 * Embeds an office frame in a given X window, loads documents into it and builds the automation
 * objects that drive it. setProcessArgs has to bring the window first; asking for the application
 * then opens or reuses the LoFrame, applies the stored hot keys and attaches the event listener.
 * The objects hold the frame and ask the office anew at each call. Events run the other way, from
 * the office through LoEventListener to the callbacks kept under eventsMutex_. Quit closes the
 * frame unless its document is kept, and a kept frame serves the next request.
 */
#include "loclient.h"

#include "locommon.h"
#include "loobject.h"
#include "lopageinterceptor.h"
#include "loprocess.h"

#include <QDebug>
#include <QKeySequence>

#include <com/sun/star/awt/Key.hpp>
#include <com/sun/star/awt/KeyEvent.hpp>
#include <com/sun/star/awt/KeyModifier.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XSystemChildFactory.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/NoSuchElementException.hpp>
#include <com/sun/star/container/XIndexContainer.hpp>
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/frame/Frame.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDispatchProviderInterception.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/ui/XAcceleratorConfiguration.hpp>
#include <com/sun/star/ui/XUIConfigurationManager.hpp>
#include <com/sun/star/ui/XUIElementSettings.hpp>
#include <com/sun/star/ui/theModuleUIConfigurationManagerSupplier.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/process.h>

using namespace css;
using css::uno::Reference;
using css::uno::Sequence;

namespace {

// createSystemChild wants a process id beside the window handle. rtl_getGlobalProcessId fills all
// 16 bytes, so the array needs no initial value.
Sequence<sal_Int8> processId()
{
    sal_uInt8 id[16];
    rtl_getGlobalProcessId(id);
    return Sequence<sal_Int8>(reinterpret_cast<const sal_Int8 *>(id), 16);
}

// The command that a swallowed key runs: nothing answers it.
const char *const kBlockedCommand = "vnd.zembrica.office:swallow";

// A key sequence in Qt's portable text as the office's key event; false
// for keys it cannot name.
bool officeKey(const QString &text, awt::KeyEvent *event)
{
    // Only the first combination counts: "Ctrl+K, Ctrl+S" is taken as Ctrl+K. The event is written
    // at the very end, so it is unchanged when the answer is false.
    const QKeySequence sequence(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return false;
    const int combined = sequence[0];
    // Qt packs key and modifiers into one number, and clearing the modifier bits leaves the key.
    // "Ctrl+S" gives Key_S, 18 past Key_A, so the code is the office's A + 18 and the modifier
    // MOD1.
    const int key = combined & ~int(Qt::KeyboardModifierMask);
    // Letters, digits and function keys run without gaps in both tables, so the offset from the
    // first one carries over. Other keys, such as the arrows or Delete, are refused.
    sal_Int16 code = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        code = static_cast<sal_Int16>(awt::Key::A + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        code = static_cast<sal_Int16>(awt::Key::NUM0 + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        code = static_cast<sal_Int16>(awt::Key::F1 + (key - Qt::Key_F1));
    else
        return false;
    sal_Int16 modifiers = 0;
    if (combined & Qt::ShiftModifier)
        modifiers |= awt::KeyModifier::SHIFT;
    if (combined & Qt::ControlModifier)
        modifiers |= awt::KeyModifier::MOD1;
    if (combined & Qt::AltModifier)
        modifiers |= awt::KeyModifier::MOD2;
    if (combined & Qt::MetaModifier)
        modifiers |= awt::KeyModifier::MOD3;
    event->KeyCode = code;
    event->Modifiers = modifiers;
    return true;
}

// Throws instead of returning null, so that callers can use the result at once. The property is
// read at each call, as the manager belongs to the frame's present state.
Reference<frame::XLayoutManager> layoutManager(const std::shared_ptr<LoFrame> &frame)
{
    Reference<frame::XLayoutManager> manager;
    Reference<beans::XPropertySet>(frame->frame(), uno::UNO_QUERY_THROW)->getPropertyValue("LayoutManager") >>= manager;
    if (!manager.is())
        throw uno::RuntimeException("the frame has no layout manager");
    return manager;
}

// An empty URL stands for a name that is not served; get_Item of the command bars then gives no
// object. "Formatting" differs by document kind: for the one named "wps" it is the textobjectbar.
rtl::OUString toolBarUrl(const QString &name, const LoKind &kind)
{
    if (name == QLatin1String("Standard"))
        return "private:resource/toolbar/standardbar";
    if (name == QLatin1String("Formatting"))
        return rtl::OUString::createFromAscii(kind.buttonBar);
    return rtl::OUString();
}

// The buttons of a tool bar as its settings list them; changes made here
// last for the office's run only.
Reference<ui::XUIElementSettings> toolBarSettings(const std::shared_ptr<LoFrame> &frame, const rtl::OUString &url)
{
    // A bar that has not been shown yet may not exist, and getElement then gives null. It is
    // created here, so its buttons can be listed and changed before it is visible.
    const Reference<frame::XLayoutManager> manager = layoutManager(frame);
    Reference<ui::XUIElement> element = manager->getElement(url);
    if (!element.is()) {
        manager->createElement(url);
        element = manager->getElement(url);
    }
    Reference<beans::XPropertySet> properties(element, uno::UNO_QUERY);
    if (properties.is())
        properties->setPropertyValue("Persistent", uno::Any(false));
    return Reference<ui::XUIElementSettings>(element, uno::UNO_QUERY_THROW);
}

OfficeObject *makeToolBarButton(const std::shared_ptr<LoFrame> &frame, const rtl::OUString &url, sal_Int32 index)
{
    auto *button = new LoObject;
    // One body for reading and writing: with change null the state goes into *visible, otherwise
    // *change is stored and visible is not touched, which is why put_Visible may pass null for it.
    // The settings are fetched anew at each call, so only the position is remembered.
    const auto visibility = [frame, url, index](bool *visible, const bool *change) {
        const Reference<ui::XUIElementSettings> element = toolBarSettings(frame, url);
        // Asked for with true, getSettings gives a writable copy. A change counts only after the
        // item is put back into it and setSettings hands it to the bar.
        const Reference<container::XIndexContainer> items(element->getSettings(true), uno::UNO_QUERY_THROW);
        Sequence<beans::PropertyValue> item;
        items->getByIndex(index) >>= item;
        auto *entries = item.getArray();
        bool found = false;
        for (sal_Int32 i = 0; i < item.getLength(); ++i)
            if (entries[i].Name == "IsVisible") {
                found = true;
                if (change)
                    entries[i].Value <<= *change;
                else
                    entries[i].Value >>= *visible;
            }
        // A button without an IsVisible entry counts as visible. Reading ends there; writing
        // appends the entry. The pointer in entries is no longer valid after realloc, so the array
        // is asked for again.
        if (!found) {
            if (!change) {
                *visible = true;
                return;
            }
            item.realloc(item.getLength() + 1);
            item.getArray()[item.getLength() - 1] = property("IsVisible", uno::Any(*change));
        }
        if (change) {
            items->replaceByIndex(index, uno::Any(item));
            element->setSettings(Reference<container::XIndexAccess>(items, uno::UNO_QUERY_THROW));
        }
    };
    button->on("put_Visible", [visibility](LoCall &call) {
        const bool visible = call.truth(0);
        visibility(nullptr, &visible);
        return S_OK;
    });
    button->on("get_Visible", [visibility](LoCall &call) {
        bool visible = true;
        visibility(&visible, nullptr);
        call.answer(visible);
        return S_OK;
    });
    return button;
}

OfficeObject *makeToolBar(const std::shared_ptr<LoFrame> &frame, const rtl::OUString &url)
{
    auto *bar = new LoObject;
    bar->on("put_Visible", [frame, url](LoCall &call) {
        const Reference<frame::XLayoutManager> manager = layoutManager(frame);
        if (call.truth(0)) {
            // showElement has no effect on a bar that does not exist, so a missing one is created
            // first. Hiding needs no such step.
            if (!manager->getElement(url).is())
                manager->createElement(url);
            manager->showElement(url);
        } else {
            manager->hideElement(url);
        }
        return S_OK;
    });
    bar->on("get_Visible", [frame, url](LoCall &call) {
        call.answer(bool(layoutManager(frame)->isElementVisible(url)));
        return S_OK;
    });
    bar->on("get_Controls", [frame, url](LoCall &call) {
        auto *controls = new LoObject;
        controls->on("get_Count", [frame, url](LoCall &call) {
            const Reference<container::XIndexAccess> items = toolBarSettings(frame, url)->getSettings(false);
            call.answer(static_cast<long long>(items.is() ? items->getCount() : 0));
            return S_OK;
        });
        controls->on("get_Item", [frame, url](LoCall &call) {
            // Buttons count from 1 for the caller and from 0 in the settings: with five buttons, 5
            // becomes index 4, while 0 and 6 fail.
            const long long index = call.integer(0);
            const Reference<container::XIndexAccess> items = toolBarSettings(frame, url)->getSettings(false);
            if (!items.is() || index < 1 || index > items->getCount())
                return E_FAIL;
            call.give(makeToolBarButton(frame, url, static_cast<sal_Int32>(index - 1)));
            return S_OK;
        });
        call.give(controls);
        return S_OK;
    });
    return bar;
}

} // namespace

// ---------------------------------------------------------------------------
// Events

class LoEventListener : public cppu::WeakImplHelper1<document::XDocumentEventListener>
{
public:
    explicit LoEventListener(LoClient *client) : client_(client) {}
    void documentEventOccured(const document::DocumentEvent &event) override
    {
        client_->documentEvent(event.EventName, event.Source);
    }
    // Nothing to release here: application() notices a new office by its context and adds the same
    // listener to it.
    void disposing(const lang::EventObject &) override {}

private:
    LoClient *client_; // the clients live for the whole run
};

// Made for the callbacks of documentEvent. The full name is the document's URL, not a system path,
// and is empty for a document that was never stored.
OfficeObject *makeEventDocument(const Reference<uno::XInterface> &model)
{
    auto *document = new LoObject(uno::Any(model));
    document->on("get_FullName", [model](LoCall &call) {
        call.answer(qs(Reference<frame::XModel>(model, uno::UNO_QUERY_THROW)->getURL()));
        return S_OK;
    });
    return document;
}

// ---------------------------------------------------------------------------
// The frame

bool LoFrame::open(quint64 window, LoWindowSizer &sizer)
{
    // Without a running office there is nothing to undo: the frame keeps its empty references and
    // alive() stays false.
    const Reference<uno::XComponentContext> office = LoProcess::instance().context();
    const Reference<frame::XDesktop2> desktop = LoProcess::instance().desktop();
    if (!office.is() || !desktop.is())
        return false;
    try {
        const Reference<awt::XSystemChildFactory> factory(awt::Toolkit::create(office), uno::UNO_QUERY_THROW);
        // The window's number is handed over as a 64-bit integer together with its type, since the
        // office has to treat it as an X window. The peer that comes back is the office's own
        // child window inside it.
        const Reference<awt::XWindowPeer> peer = factory->createSystemChild(
            uno::Any(static_cast<sal_Int64>(window)), processId(), lang::SystemDependent::SYSTEM_XWINDOW);
        window_.set(peer, uno::UNO_QUERY_THROW);
        // The office takes the X window's size as it finds it, which may be
        // a size the page had before its layout ran.
        sizer.setWindow(window_);
        window_->setVisible(true);
        const Reference<frame::XFrame2> made = frame::Frame::create(office);
        // The frame needs its window before anything else is done with it; appending it to the
        // desktop's frames then makes it one of the office's regular frames.
        made->initialize(window_);
        // shows() recognises the frame by this name, so the two places must build it alike, for
        // instance "zembrica-wps".
        made->setName(ou(QStringLiteral("zembrica-%1").arg(QLatin1String(kind.name))));
        desktop->getFrames()->append(Reference<frame::XFrame>(made, uno::UNO_QUERY_THROW));
        frame_.set(made, uno::UNO_QUERY_THROW);
        Reference<frame::XDispatchProviderInterception>(made, uno::UNO_QUERY_THROW)
            ->registerDispatchProviderInterceptor(new LoPageInterceptor);
    } catch (const uno::Exception &error) {
        qWarning().noquote() << "LibreOffice cannot make a frame in the document page:" << qs(error.Message);
        // Both references are cleared, so a frame that was only half made is not taken for an open
        // one by alive(), load() or close().
        frame_.clear();
        window_.clear();
        return false;
    }
    // Counterpart of frameClosed() in close(). It stands before the load because a failed load
    // goes through close(), which reports the end of the frame.
    LoProcess::instance().frameOpened();
    if (!load(rtl::OUString::createFromAscii(kind.newDocument)).is()) {
        close();
        return false;
    }
    return true;
}

bool LoFrame::alive() const
{
    if (!frame_.is() || !LoProcess::instance().running())
        return false;
    // A reference stays set when the office has gone; only a call shows whether the frame answers.
    // An exception therefore means that it is dead, not that something went wrong here.
    try {
        return frame_->getContainerWindow().is();
    } catch (const uno::Exception &) {
        return false;
    }
}

Reference<uno::XComponentContext> LoFrame::context() const { return LoProcess::instance().context(); }

Reference<frame::XController> LoFrame::controller() const
{
    if (!frame_.is())
        return nullptr;
    return frame_->getController();
}

// Asks the controller instead of returning watched_, so a document that the user opened through
// the office's menu is found as well. Null while the frame holds no document.
Reference<frame::XModel> LoFrame::model() const
{
    const Reference<frame::XController> current = controller();
    return current.is() ? current->getModel() : nullptr;
}

// Loads into this same frame, as "_self" says, in place of the document shown before. A failed
// load is logged and gives null; watched_ then stays as it was.
Reference<frame::XModel> LoFrame::load(const rtl::OUString &url)
{
    if (!frame_.is())
        return nullptr;
    Reference<frame::XModel> loaded;
    const Reference<frame::XComponentLoader> loader(frame_, uno::UNO_QUERY);
    LoProcess::runWaiting([&] {
        try {
            loaded.set(loader->loadComponentFromURL(url, "_self", 0, {}), uno::UNO_QUERY);
        } catch (const uno::Exception &error) {
            qDebug().noquote() << "LibreOffice cannot load" << qs(url) << ":" << qs(error.Message);
        }
    });
    if (loaded.is())
        watch(loaded);
    return loaded;
}

// The lock is needed because shows() is called from the office's events, which may come on another
// thread than the one that loads.
void LoFrame::watch(const Reference<frame::XModel> &model)
{
    std::lock_guard<std::mutex> lock(watchedMutex_);
    watched_ = model;
}

bool LoFrame::shows(const Reference<uno::XInterface> &source) const
{
    {
        // The lock ends with this block, before the calls into the office below: they may take
        // long, and watch() would have to wait for them.
        std::lock_guard<std::mutex> lock(watchedMutex_);
        if (watched_.is() && watched_ == source)
            return true;
    }
    // A document the user opened in the frame through the office's own menu.
    try {
        // Compares the name of the frame that shows the document. A source without a controller,
        // or one shown in a frame of another name, belongs to someone else.
        const Reference<frame::XModel> model(source, uno::UNO_QUERY);
        const Reference<frame::XController> current = model.is() ? model->getCurrentController() : nullptr;
        return current.is() && current->getFrame().is() && current->getFrame()->getName()
                   == ou(QStringLiteral("zembrica-%1").arg(QLatin1String(kind.name)));
    } catch (const uno::Exception &) {
        return false;
    }
}

// True means that no frame is open any more, which includes the case that none was. False means
// that the document was kept: nothing is cleared then, alive() stays true, and application() shows
// the same frame again.
bool LoFrame::close()
{
    if (!frame_.is())
        return true;
    bool kept = false;
    const Reference<frame::XFrame> closing = frame_;
    LoProcess::runWaiting([&] {
        try {
            // The office asks whether to save a changed document.
            const Reference<frame::XController> current = closing->getController();
            // suspend(true) may ask the user; false means he cancelled, and the frame must stay
            // whole, so close is not tried.
            if (current.is() && !current->suspend(true)) {
                kept = true;
                return;
            }
            Reference<util::XCloseable>(closing, uno::UNO_QUERY_THROW)->close(true);
        } catch (const util::CloseVetoException &) {
            // Someone in the office objects to the closing, which counts like the user's refusal.
            // Other exceptions are taken for a frame that has ended, and the references are
            // dropped below.
            kept = true;
        } catch (const uno::Exception &) {
            // Gone already.
        }
    });
    if (kept)
        return false;
    frame_.clear();
    window_.clear();
    watch(nullptr);
    LoProcess::instance().frameClosed();
    return true;
}

void LoFrame::applyHotKey(const QString &key, bool allowed)
{
    // Keys that officeKey cannot translate are left alone without a message.
    awt::KeyEvent event;
    if (!officeKey(key, &event))
        return;
    const Reference<uno::XComponentContext> office = LoProcess::instance().context();
    if (!office.is())
        return;
    try {
        const Reference<ui::XAcceleratorConfiguration> shortcuts =
            ui::theModuleUIConfigurationManagerSupplier::get(office)
                ->getUIConfigurationManager(module())
                ->getShortCutManager();
        // The binding is recorded once, before the first change. If Ctrl+S is blocked twice, a
        // second reading would find the blocking command and keep that as the original, and
        // allowing the key could not bring the real one back.
        if (!originalBindings_.contains(key)) {
            rtl::OUString original;
            try {
                original = shortcuts->getCommandByKeyEvent(event);
            } catch (const container::NoSuchElementException &) {
            }
            // An empty entry records that the module had no binding. Allowing such a key removes
            // the one set here, and the program-wide binding takes effect again.
            originalBindings_.insert(key, original);
        }
        // The module's binding comes before the program-wide one (Ctrl+S
        // saves there): a binding to a command nobody answers swallows it.
        if (!allowed)
            shortcuts->setKeyEvent(event, rtl::OUString::createFromAscii(kBlockedCommand));
        else if (!originalBindings_.value(key).isEmpty())
            shortcuts->setKeyEvent(event, originalBindings_.value(key));
        else
            shortcuts->removeKeyEvent(event);
    } catch (const container::NoSuchElementException &) {
        // Not bound at the module: nothing to give back.
    } catch (const uno::Exception &error) {
        qDebug().noquote() << "LibreOffice's key table refused" << key << ":" << qs(error.Message);
    }
}

// ---------------------------------------------------------------------------
// The client

LoClient::LoClient(const LoKind &kind) : kind_(kind), frame_(std::make_shared<LoFrame>(kind)) {}

HRESULT LoClient::setProcessPath(BSTR)
{
    return S_OK; // LibreOffice is found where Debian installs it
}

HRESULT LoClient::setProcessArgs(int count, BSTR *args)
{
    // An earlier window is forgotten first, so after a call without a usable one application()
    // refuses to make a frame.
    window_ = 0;
    const auto text = [&](int i) { return i < count && args[i] ? QString::fromUtf16(args[i]) : QString(); };
    // Reads "-x11embed", window, width, height. The loop ends one short of count because the
    // switch needs a value after it; a missing width or height reads as 0. For the window, 0 also
    // stands for a text that is no number.
    for (int i = 0; i + 1 < count; ++i) {
        if (text(i) == QLatin1String("-x11embed")) {
            window_ = text(i + 1).toULongLong();
            sizer_->resize(text(i + 2).toInt(), text(i + 3).toInt());
        }
    }
    return window_ ? S_OK : E_FAIL;
}

HRESULT LoClient::getWpsApplication(OfficeObject **application) { return this->application("wps", application); }
HRESULT LoClient::getWppApplication(OfficeObject **application) { return this->application("wpp", application); }
HRESULT LoClient::getEtApplication(OfficeObject **application) { return this->application("et", application); }

// On success the caller gets an object with one reference and has to release it. On failure the
// pointer is null, except when the place for it was itself missing.
HRESULT LoClient::application(const char *kindName, OfficeObject **application)
{
    if (!application)
        return E_POINTER;
    *application = nullptr;
    if (qstrcmp(kindName, kind_.name) != 0 || window_ == 0)
        return E_FAIL;
    // A frame that the user kept at the last quit (he would not lose its
    // document) is shown again; otherwise a new one is made.
    if (!frame_->alive()) {
        // A new LoFrame, not the old one opened again: objects handed out earlier keep the old one
        // and do not reach into the new window. If open fails, the next request tries again, since
        // alive() is false.
        frame_ = std::make_shared<LoFrame>(kind_);
        if (!frame_->open(window_, *sizer_))
            return E_FAIL;
    }
    // Keys may be set before there is a frame; setHotKey stores them, and here they reach the
    // office.
    for (auto it = hotKeys_.cbegin(); it != hotKeys_.cend(); ++it)
        frame_->applyHotKey(it.key(), it.value());
    // The office's document events reach the registered callbacks.
    const Reference<uno::XComponentContext> office = LoProcess::instance().context();
    // Compared so that the listener is added once for each run of the office. Added at every
    // request, it would call each callback several times for one event.
    if (office.is() && office != listenedContext_) {
        // A new run of the office: what was registered with the one that
        // has ended went with it, as a restarted program forgets it.
        {
            // Callers have to register their events after they got the application: registrations
            // made before a new office run are dropped here.
            std::lock_guard<std::mutex> lock(eventsMutex_);
            registrations_.clear();
        }
        try {
            if (!listener_.is())
                listener_ = new LoEventListener(this);
            Reference<document::XDocumentEventBroadcaster>(frame::theGlobalEventBroadcaster::get(office),
                                                           uno::UNO_QUERY_THROW)
                ->addDocumentEventListener(listener_);
            // Set only after the listener was added, so a failed attempt is repeated at the next
            // request.
            listenedContext_ = office;
        } catch (const uno::Exception &error) {
            qDebug().noquote() << "LibreOffice's document events are not heard:" << qs(error.Message);
        }
    }
    OfficeObject *made = nullptr;
    if (qstrcmp(kindName, "wps") == 0)
        made = makeWriterApplication(frame_);
    else if (qstrcmp(kindName, "wpp") == 0)
        made = makeImpressApplication(frame_);
    else
        made = makeCalcApplication(frame_);
    made->AddRef();
    *application = made;
    return S_OK;
}

HRESULT LoClient::registerEvent(IUnknown *, const IID &, const char16_t *name, OfficeEventFunction callback)
{
    if (!name || !callback)
        return E_POINTER;
    const QString eventName = QString::fromUtf16(name);
    // The names that documentEvent can match. Any other is refused here, so the caller learns at
    // once that its callback would not be called.
    static const char *const known[] = {"DocumentBeforeClose", "DocumentBeforeSave", "WorkbookBeforeClose",
                                        "WorkbookBeforeSave",  "PresentationClose",  "PresentationSave",
                                        "DocumentAfterPrint"};
    bool isKnown = false;
    for (const char *entry : known)
        isKnown = isKnown || eventName == QLatin1String(entry);
    if (!isKnown)
        return E_NOTIMPL;
    std::lock_guard<std::mutex> lock(eventsMutex_);
    // One callback per name: registering "DocumentBeforeSave" again replaces the earlier function
    // and does not add a second call.
    for (Registration &registration : registrations_)
        if (registration.name == eventName) {
            registration.callback = callback;
            return S_OK;
        }
    registrations_.push_back({eventName, callback});
    return S_OK;
}

HRESULT LoClient::setHotKey(const char16_t *key, bool allowed)
{
    const QString text = QString::fromUtf16(key);
    // Stored even when a frame is open, because the next frame has to get the key as well. The
    // last setting for a key wins.
    hotKeys_.insert(text, allowed);
    if (frame_->alive())
        frame_->applyHotKey(text, allowed);
    return S_OK;
}

HRESULT LoClient::resizeWindow(int width, int height)
{
    sizer_->resize(width, height);
    return S_OK;
}

void LoClient::documentEvent(const rtl::OUString &event, const Reference<uno::XInterface> &source)
{
    // The office's events for what the suite's events name: before a
    // document closes, before it is saved, after it was printed.
    const bool closing = event == "OnPrepareUnload";
    const bool saving = event == "OnSave" || event == "OnSaveAs";
    const bool printed = event == "OnPrint";
    if (!closing && !saving && !printed)
        return;
    // The matches are copied under the lock and called after it is released. A callback that calls
    // registerEvent would otherwise wait for ever for the mutex its own thread holds.
    std::vector<Registration> matching;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        for (const Registration &registration : registrations_) {
            const bool closeEvent = registration.name.endsWith(QLatin1String("BeforeClose"))
                                    || registration.name == QLatin1String("PresentationClose");
            const bool saveEvent = registration.name.endsWith(QLatin1String("BeforeSave"))
                                   || registration.name == QLatin1String("PresentationSave");
            const bool printEvent = registration.name == QLatin1String("DocumentAfterPrint");
            if ((closing && closeEvent) || (saving && saveEvent) || (printed && printEvent))
                matching.push_back(registration);
        }
    }
    // The office's broadcaster reports on all its documents, so one outside this client's frame is
    // dropped here. The question comes last because it calls into the office.
    if (matching.empty() || !frame_->shows(source))
        return;
    for (const Registration &registration : matching) {
        OfficeObject *document = makeEventDocument(source);
        // Held for the time of the callback and released after it. A callback that wants to keep
        // the document has to take a reference of its own.
        document->AddRef();
        short cancel = 0;
        short saveAsUi = 0;
        // Each callback has its event's signature.
        if (registration.name.endsWith(QLatin1String("BeforeClose"))) {
            reinterpret_cast<DocumentCloseEvent>(registration.callback)(document, &cancel);
        } else if (registration.name.endsWith(QLatin1String("BeforeSave"))) {
            reinterpret_cast<DocumentSaveEvent>(registration.callback)(document, &saveAsUi, &cancel);
        } else if (registration.name == QLatin1String("DocumentAfterPrint")) {
            // The office does not tell which pages it printed.
            auto *page = new LoObject;
            page->AddRef();
            reinterpret_cast<PresentationPrintEvent>(registration.callback)(document, page);
            page->Release();
        } else {
            // What is left by now is PresentationClose and PresentationSave, whose callbacks take
            // the document alone. A new name in registerEvent needs its own branch if its
            // signature differs.
            reinterpret_cast<PresentationEvent>(registration.callback)(document);
        }
        document->Release();
    }
}

// ---------------------------------------------------------------------------
// What the kinds share

void addSharedApplicationMembers(LoObject &application, const std::shared_ptr<LoFrame> &frame,
                                 const IID &extendedInterface)
{
    // The tool bars are looked up by name when asked for. A name that toolBarUrl does not know
    // succeeds without an object.
    application.on("get_CommandBars", [frame](LoCall &call) {
        auto *bars = new LoObject;
        bars->on("get_Item", [frame](LoCall &call) {
            const rtl::OUString url = toolBarUrl(call.text(0), frame->kind);
            if (!url.isEmpty())
                call.give(makeToolBar(frame, url));
            return S_OK;
        });
        call.give(bars);
        return S_OK;
    });
    // The extended members hang on a second interface, whose id differs by kind and is passed in,
    // so this function serves the kinds alike.
    application.onInterface(extendedInterface, [frame]() -> OfficeObject * {
        auto *extended = new LoObject;
        // The frame was made inside the embedding container: nothing to wrap.
        extended->on("get_EmbedWid", [](LoCall &call) {
            call.answer(0LL);
            return S_OK;
        });
        // Forced backup is the office's automatic recovery information.
        extended->on("put_ForceBackupEnable", [frame](LoCall &call) {
            // Both settings are switched together, so get_ForceBackupEnable needs to read only one
            // of them. They belong to the office's configuration, not to this document.
            const bool enabled = call.truth(0);
            setOfficeSetting(frame->context(), "/org.openoffice.Office.Recovery/AutoSave", "Enabled",
                             uno::Any(enabled));
            setOfficeSetting(frame->context(), "/org.openoffice.Office.Recovery/RecoveryInfo", "Enabled",
                             uno::Any(enabled));
            return S_OK;
        });
        extended->on("get_ForceBackupEnable", [frame](LoCall &call) {
            bool enabled = false;
            officeSetting(frame->context(), "/org.openoffice.Office.Recovery/AutoSave", "Enabled") >>= enabled;
            call.answer(enabled);
            return S_OK;
        });
        return extended;
    });
    // E_ABORT tells the caller that the document was kept and the frame is still open. A second
    // Quit after a successful one succeeds as well, as close() has nothing left to do.
    application.on("Quit", [frame](LoCall &) { return frame->close() ? S_OK : E_ABORT; });
}
