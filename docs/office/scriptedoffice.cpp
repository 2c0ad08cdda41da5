/*
 * Plays the office suite in memory: clients hand out application objects, and calls on these walk
 * a graph of named objects whose answers were set beforehand. A call writes its log line first,
 * then looks for a scripted failure, and only after that gives a linked object or a stored value.
 * Objects and clients reach back into the one ScriptedOffice that owns them, and its recursive
 * mutex guards the graph, the log, the failures and the event registrations. The mutex has to be
 * recursive because locked methods call other locking ones, such as link calling object. Callbacks
 * registered through a client are kept until fire looks one up by event name and calls it.
 */
#include "scriptedoffice.h"

#include <atomic>

// A node of the graph. Its links, values and interfaces are filled by ScriptedOffice's setters and
// read under that office's mutex; only the reference count is touched without it, which is why it
// is atomic.
class ScriptedObject : public OfficeObject
{
public:
    ScriptedObject(ScriptedOffice &office, QString name) : office_(office), name_(std::move(name)) {}

    HRESULT QueryInterface(const IID &iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        OfficeObject *found = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(office_.mutex_);
            if (iid == IID_IUnknown || iid == IID_OfficeObject) {
                found = this;
            } else {
                // The loop does not stop at a match, so of several entries for one interface the
                // last added wins.
                for (const auto &entry : interfaces)
                    if (entry.first == iid)
                        found = office_.object(entry.second);
            }
            // Written for refused interfaces too, so a test sees the attempt as well as the
            // success.
            office_.write(name_ + QStringLiteral(".QueryInterface()"));
        }
        if (!found)
            return E_NOINTERFACE;
        // The reference is counted on the object handed out, which for an added interface is
        // another node than this one.
        found->AddRef();
        *object = found;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    // Reaching zero deletes nothing: the office's map owns the object, and the count only serves
    // outstandingReferences.
    ULONG Release() override { return static_cast<ULONG>(--references); }

    HRESULT Invoke(const char *member, const VARIANT *args, int count, OfficeObject **object,
                   VARIANT *value) override
    {
        const QString memberName = QString::fromLatin1(member);
        std::lock_guard<std::recursive_mutex> lock(office_.mutex_);
        QStringList described;
        for (int i = 0; i < count; ++i)
            described << office_.describe(args[i]);
        office_.write(QStringLiteral("%1.%2(%3)").arg(name_, memberName, described.join(QStringLiteral(", "))));
        // Both outputs are cleared before the failure check, so a caller that releases or clears
        // them after a failed call finds null and an empty variant.
        if (object)
            *object = nullptr;
        if (value)
            _MVariantInit(value);
        HRESULT result = S_OK;
        // A member with these very arguments is looked up before the member alone.
        const QString call = QStringLiteral("%1(%2)").arg(memberName, described.join(QStringLiteral(", ")));
        // Any scripted result ends the call here, even a success code such as S_FALSE, and leaves
        // the outputs empty.
        if (office_.failure(name_, call, &result) || office_.failure(name_, memberName, &result))
            return result;
        // With links for "get_Item" and "get_Item(2)", a call with the 32-bit integer 2 takes the
        // second and a call with 3 falls back to the first. An empty child under "get_Item(2)"
        // gives nothing for 2 and does not fall back.
        const QString linked = links.contains(call) ? call : memberName;
        if (object && links.contains(linked) && !links.value(linked).isEmpty()) {
            OfficeObject *child = office_.object(links.value(linked));
            // The caller receives its own reference and has to release it.
            child->AddRef();
            *object = child;
        }
        const QString valued = values.count(call) ? call : memberName;
        if (value && values.count(valued))
            _MVariantCopy(value, &values.at(valued).get());
        return S_OK;
    }

    QString name() const { return name_; }

    std::atomic<int> references{0};
    QMap<QString, QString> links;
    std::map<QString, KVariant> values;
    std::vector<std::pair<IID, QString>> interfaces;

private:
    ScriptedOffice &office_;
    QString name_;
};

// The client end of the graph. It keeps no state but its kind, which is both its name in the log
// and the object name under which its failures are set, as in "wps" with "setHotKey".
class ScriptedClient : public IKRpcClient
{
public:
    ScriptedClient(ScriptedOffice &office, QString kind) : office_(office), kind_(std::move(kind)) {}

    HRESULT setProcessPath(BSTR path) override
    {
        return call(QStringLiteral("setProcessPath"), QStringLiteral("\"%1\"").arg(fromBstr(path)));
    }
    HRESULT setProcessArgs(int count, BSTR *args) override
    {
        QStringList texts;
        // A null entry is logged as null without quotes, which keeps it apart from an empty
        // string.
        for (int i = 0; i < count; ++i)
            texts << (args[i] ? QStringLiteral("\"%1\"").arg(fromBstr(args[i])) : QStringLiteral("null"));
        return call(QStringLiteral("setProcessArgs"), QString::number(count) + QStringLiteral(": ") + texts.join(' '));
    }
    HRESULT getWpsApplication(OfficeObject **application) override
    {
        return application_(QStringLiteral("getWpsApplication"), application);
    }
    HRESULT getWppApplication(OfficeObject **application) override
    {
        return application_(QStringLiteral("getWppApplication"), application);
    }
    HRESULT getEtApplication(OfficeObject **application) override
    {
        return application_(QStringLiteral("getEtApplication"), application);
    }
    HRESULT registerEvent(IUnknown *source, const IID &, const char16_t *name, OfficeEventFunction callback) override
    {
        const QString eventName = QString::fromUtf16(name);
        // Held across the log line and the insertion, so that both happen as one step; call locks
        // the same mutex again.
        std::lock_guard<std::recursive_mutex> lock(office_.mutex_);
        const HRESULT result = call(QStringLiteral("registerEvent"),
                                    office_.nameOf(source) + QStringLiteral(", ") + eventName);
        // A registration that was scripted to fail is not stored, so fire will not find it. The
        // list is shared by the three clients and keyed by event name alone.
        if (result == S_OK)
            office_.registrations_.push_back({eventName, callback});
        return result;
    }

    HRESULT setHotKey(const char16_t *key, bool allowed) override
    {
        return call(QStringLiteral("setHotKey"),
                    QStringLiteral("\"%1\", %2").arg(QString::fromUtf16(key), allowed ? "true" : "false"));
    }

private:
    HRESULT call(const QString &member, const QString &args)
    {
        std::lock_guard<std::recursive_mutex> lock(office_.mutex_);
        office_.write(QStringLiteral("%1.%2(%3)").arg(kind_, member, args));
        // failure leaves the result alone when nothing is scripted, so S_OK has to be set first.
        HRESULT result = S_OK;
        office_.failure(kind_, member, &result);
        return result;
    }
    HRESULT application_(const QString &member, OfficeObject **application)
    {
        *application = nullptr;
        const HRESULT result = call(member, QString());
        if (result != S_OK)
            return result;
        OfficeObject *object = office_.object(kind_ + QStringLiteral("App"));
        object->AddRef();
        *application = object;
        return S_OK;
    }

    ScriptedOffice &office_;
    QString kind_;
};

ScriptedOffice::ScriptedOffice()
{
    const struct {
        const char *kind;
        const char *collectionMember;
        const char *collection;
        const IID *extended;
    } kinds[] = {
        {"wps", "get_Documents", "documents", &wpsapiex::IID__WpsApplicationEx},
        {"wpp", "get_Presentations", "presentations", &wpsapiex::IID__WppApplicationEx},
        {"et", "get_Workbooks", "workbooks", &wpsapiex::IID__EtApplicationEx},
    };
    // For "wps" this makes wpsApp, whose get_Documents gives documents and whose extended
    // interface leads to wpsEx.
    for (const auto &kind : kinds) {
        const QString name = QString::fromLatin1(kind.kind);
        clients_[name] = std::make_unique<ScriptedClient>(*this, name);
        link(name + QStringLiteral("App"), QString::fromLatin1(kind.collectionMember), QString::fromLatin1(kind.collection));
        addInterface(name + QStringLiteral("App"), *kind.extended, name + QStringLiteral("Ex"));
        setEmbedWindow(name, 0);
    }
}

// Defined here because the header only declares ScriptedObject and ScriptedClient, and the
// unique_ptr members need the full types to delete them.
ScriptedOffice::~ScriptedOffice() = default;

OfficeBackend ScriptedOffice::backend()
{
    // The factories capture this, so the ScriptedOffice must outlive every use of the backend.
    return OfficeBackend{[this](IKRpcClient **client) { return create(QStringLiteral("wps"), client); },
                         [this](IKRpcClient **client) { return create(QStringLiteral("wpp"), client); },
                         [this](IKRpcClient **client) { return create(QStringLiteral("et"), client); }};
}

HRESULT ScriptedOffice::create(const QString &kind, IKRpcClient **client)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Turns "wps" into "createWps", the name under which a factory failure is set.
    const QString factory = QStringLiteral("create") + kind.left(1).toUpper() + kind.mid(1);
    write(factory + QStringLiteral("()"));
    HRESULT result = S_OK;
    if (failure(factory, QString(), &result)) {
        *client = nullptr;
        return result;
    }
    *client = clients_.at(kind).get();
    return S_OK;
}

// Makes the object on first use. Entries are never erased, so the pointer stays valid as long as
// the office; no reference is counted for it.
OfficeObject *ScriptedOffice::object(const QString &name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto &slot = objects_[name];
    if (!slot)
        slot = std::make_unique<ScriptedObject>(*this, name);
    return slot.get();
}

void ScriptedOffice::link(const QString &parent, const QString &member, const QString &child)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    static_cast<ScriptedObject *>(object(parent))->links.insert(member, child);
    if (!child.isEmpty())
        object(child);
}

void ScriptedOffice::setValue(const QString &name, const QString &member, const KVariant &value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    static_cast<ScriptedObject *>(object(name))->values[member] = value;
}

void ScriptedOffice::fail(const QString &name, const QString &member, HRESULT result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failures_.insert(name + '.' + member, result);
}

void ScriptedOffice::clearFailures()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failures_.clear();
}

void ScriptedOffice::addInterface(const QString &name, const IID &iid, const QString &other)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Appended without replacing an earlier entry for the same interface; removeInterface drops
    // them all.
    static_cast<ScriptedObject *>(object(name))->interfaces.emplace_back(iid, other);
    object(other);
}

void ScriptedOffice::removeInterface(const QString &name, const IID &iid)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto &interfaces = static_cast<ScriptedObject *>(object(name))->interfaces;
    for (auto it = interfaces.begin(); it != interfaces.end();)
        it = it->first == iid ? interfaces.erase(it) : it + 1;
}

void ScriptedOffice::setEmbedWindow(const QString &kind, std::uint64_t window)
{
    setValue(kind + QStringLiteral("Ex"), QStringLiteral("get_EmbedWid"), KVariant::i8(static_cast<std::int64_t>(window)));
}

QStringList ScriptedOffice::log() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return log_;
}

void ScriptedOffice::clearLog()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.clear();
}

int ScriptedOffice::outstandingReferences() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int total = 0;
    // Only objects are summed; clients are handed out without a reference and do not appear here.
    for (const auto &entry : objects_)
        total += entry.second->references;
    return total;
}

// Takes no lock itself: callers hold the mutex, as they do for failure, nameOf and describe.
void ScriptedOffice::write(const QString &line) { log_ << line; }

bool ScriptedOffice::failure(const QString &name, const QString &member, HRESULT *result) const
{
    const auto it = failures_.find(name + '.' + member);
    if (it == failures_.end())
        return false;
    *result = it.value();
    return true;
}

QString ScriptedOffice::nameOf(const IUnknown *object) const
{
    // Compares addresses as IUnknown pointers instead of asking the object, so naming an argument
    // adds no QueryInterface line to the log.
    for (const auto &entry : objects_)
        if (static_cast<const IUnknown *>(entry.second.get()) == object)
            return entry.first;
    return object ? QStringLiteral("?") : QStringLiteral("null");
}

// The text is also the key for members given with arguments, so changing a format here breaks
// links, values and failures set that way. The type shows in it: a 32-bit 2 is "2", a 64-bit one
// "i8 2".
QString ScriptedOffice::describe(const VARIANT &arg) const
{
    switch (arg.vt) {
    case VT_EMPTY:
        return QStringLiteral("empty");
    case VT_I4:
        return QString::number(arg.lVal);
    case VT_I8:
        return QStringLiteral("i8 ") + QString::number(arg.llVal);
    case VT_R4:
        return QStringLiteral("r4 ") + QString::number(double(arg.fltVal));
    case VT_BOOL:
        return arg.boolVal ? QStringLiteral("true") : QStringLiteral("false");
    case VT_BSTR:
        return QStringLiteral("\"%1\"").arg(fromBstr(arg.bstrVal));
    case VT_ERROR:
        return arg.scode == DISP_E_PARAMNOTFOUND ? QStringLiteral("missing") : QStringLiteral("error");
    case VT_DISPATCH:
        return nameOf(arg.pdispVal);
    default:
        return QStringLiteral("?");
    }
}

ScriptedOffice::Fired ScriptedOffice::fire(const QString &eventName, short *flag1, short *flag2,
                                           const QString &argument, const QString &page)
{
    OfficeEventFunction callback = nullptr;
    OfficeObject *subject = nullptr;
    OfficeObject *pageObject = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Goes through the whole list, so the latest registration for the name is the one called.
        for (const Registration &registration : registrations_)
            if (registration.eventName == eventName)
                callback = registration.callback;
        if (!argument.isEmpty())
            subject = object(argument);
        if (!page.isEmpty())
            pageObject = object(page);
    }
    // The lock is released by now. The callback may call back into the graph or wait for another
    // thread that does, and holding the mutex across it could deadlock.
    Fired fired;
    if (!callback)
        return fired;
    // The event name alone picks the function type of the cast, so a callback must have been
    // registered with the signature its name selects here: "DocumentBeforeClose" passes the
    // subject and one flag, a name ending in BeforeSave two flags.
    fired.registered = true;
    // The suite calls back with the signature of the event.
    if (eventName.endsWith(QStringLiteral("BeforeClose")))
        fired.result = reinterpret_cast<DocumentCloseEvent>(callback)(subject, flag1);
    else if (eventName.endsWith(QStringLiteral("BeforeSave")))
        fired.result = reinterpret_cast<DocumentSaveEvent>(callback)(subject, flag1, flag2);
    else if (eventName == QStringLiteral("DocumentAfterPrint"))
        fired.result = reinterpret_cast<PresentationPrintEvent>(callback)(subject, pageObject);
    else
        fired.result = reinterpret_cast<PresentationEvent>(callback)(subject);
    return fired;
}
