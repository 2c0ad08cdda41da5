#pragma once

// An automation object of our office interface answered by LibreOffice: a
// table of members, each a function of the call. What a member holds of the
// office (a document, a range, a sheet) lives in its function. Errors of the
// office (a refused call, a closed document, a dead process) end as failed
// results: no exception leaves Invoke.

#include "officeapi.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <com/sun/star/uno/Any.hxx>

// The arguments and out-arguments of one call.
class LoCall
{
public:
    LoCall(const VARIANT *args, int count, OfficeObject **object, VARIANT *value)
        : args_(args), count_(count), object_(object), value_(value)
    {
    }

    // Whether argument i is there: given, not missing and not empty.
    bool given(int i) const;
    QString text(int i) const;
    long long integer(int i, long long fallback = 0) const;
    double number(int i, double fallback = 0) const;
    bool truth(int i, bool fallback = false) const;
    // The office value that an object argument made by this backend holds.
    css::uno::Any payload(int i) const;

    // The out object, handed over with its own reference.
    void give(OfficeObject *object);
    void answer(long long value);
    void answer(bool value);
    void answer(const QString &value);

private:
    const VARIANT *arg(int i) const { return i < count_ ? &args_[i] : nullptr; }

    const VARIANT *args_;
    int count_;
    OfficeObject **object_;
    VARIANT *value_;
};

using LoMember = std::function<HRESULT(LoCall &call)>;

class LoObject : public OfficeObject
{
public:
    // A new object without references; the first give() takes one.
    // payload: the office value that other members may take it for.
    explicit LoObject(css::uno::Any payload = css::uno::Any()) : payload_(std::move(payload)) {}

    LoObject &on(const char *member, LoMember function);
    // QueryInterface for iid answers a new object made by make.
    LoObject &onInterface(const IID &iid, std::function<OfficeObject *()> make);

    const css::uno::Any &payload() const { return payload_; }

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT Invoke(const char *member, const VARIANT *args, int count, OfficeObject **object,
                   VARIANT *value) override;

private:
    virtual ~LoObject() = default;

    std::atomic<ULONG> references_{0};
    css::uno::Any payload_;
    std::map<std::string, LoMember> members_;
    std::vector<std::pair<IID, std::function<OfficeObject *()>>> interfaces_;
};

// Our own id through which a backend object is told from a foreign one.
extern const IID IID_LoObject;
