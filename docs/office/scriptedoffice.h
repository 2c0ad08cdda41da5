#pragma once

// A backend for tests: the suite's side played by a configurable object
// graph. Objects are named; a member of an object can give another object,
// give a value or fail, and unnamed members succeed and give nothing. Every
// call is written to the call log as "object.member(arguments)", the
// clients' calls too ("wps.getWpsApplication()"). The embedding window id
// can be a real X window that a test made.
//
// The graph keeps its objects alive; their references are counted so that
// a test can see that a command gave back everything it took.

#include "officebackend.h"
#include "officecall.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ScriptedObject;
class ScriptedClient;

class ScriptedOffice
{
public:
    // The clients are "wps", "wpp" and "et"; their applications "wpsApp",
    // "wppApp" and "etApp", each with an extended application ("wpsEx",
    // "wppEx", "etEx") and its collection ("documents", "presentations",
    // "workbooks"). The extended applications give window id 0 until
    // setEmbedWindow.
    ScriptedOffice();
    ~ScriptedOffice();
    ScriptedOffice(const ScriptedOffice &) = delete;
    ScriptedOffice &operator=(const ScriptedOffice &) = delete;

    // The factories of this graph; install with setOfficeBackend.
    OfficeBackend backend();

    // member of parent gives the object child (made when new; an empty
    // name gives nothing). A member can be given with its arguments as the
    // log writes them, "get_Item(2)", to differ from the member alone.
    void link(const QString &parent, const QString &member, const QString &child);
    // member of object gives value.
    void setValue(const QString &object, const QString &member, const KVariant &value);
    // member of object fails with result. Client factories fail through
    // the object names "createWps", "createWpp", "createEt" and member "".
    void fail(const QString &object, const QString &member, HRESULT result = E_FAIL);
    void clearFailures();
    // QueryInterface of object for iid gives the object other.
    void addInterface(const QString &object, const IID &iid, const QString &other);
    void removeInterface(const QString &object, const IID &iid);
    void setEmbedWindow(const QString &kind, std::uint64_t window);

    OfficeObject *object(const QString &name);

    QStringList log() const;
    void clearLog();
    // References handed out and not given back, over all objects.
    int outstandingReferences() const;

    // Calls the callback registered for the event as the suite would (any
    // thread). flags are the event's short out-arguments, in order.
    struct Fired {
        bool registered = false;
        HRESULT result = S_OK;
    };
    Fired fire(const QString &eventName, short *flag1 = nullptr, short *flag2 = nullptr,
               const QString &argument = QString(), const QString &page = QString());

private:
    friend class ScriptedObject;
    friend class ScriptedClient;
    struct Registration {
        QString eventName;
        OfficeEventFunction callback;
    };
    void write(const QString &line);
    bool failure(const QString &object, const QString &member, HRESULT *result) const;
    HRESULT create(const QString &kind, IKRpcClient **client);
    QString nameOf(const IUnknown *object) const;
    QString describe(const VARIANT &arg) const;

    mutable std::recursive_mutex mutex_;
    std::map<QString, std::unique_ptr<ScriptedObject>> objects_;
    std::map<QString, std::unique_ptr<ScriptedClient>> clients_;
    QMap<QString, HRESULT> failures_;
    QStringList log_;
    std::vector<Registration> registrations_;
};
