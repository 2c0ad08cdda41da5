#pragma once

// Our side of a call into the suite: arguments that free themselves after
// the call (strings with _XSysFreeString, variants with _MVariantClear) and
// one function that makes a late-bound call with them.

#include "officeapi.h"

#include <QString>

#include <initializer_list>

// An owned VARIANT: cleared when it goes.
class KVariant
{
public:
    KVariant() { _MVariantInit(&v_); } // the empty type
    KVariant(const KVariant &other) : KVariant() { _MVariantCopy(&v_, &other.v_); }
    KVariant &operator=(const KVariant &other)
    {
        if (this != &other)
            _MVariantCopy(&v_, &other.v_);
        return *this;
    }
    ~KVariant() { _MVariantClear(&v_); }

    static KVariant i4(std::int32_t value);
    static KVariant i8(std::int64_t value);
    static KVariant r4(float value);
    static KVariant boolean(bool value);
    static KVariant text(const QString &value);
    // An optional argument that is not given.
    static KVariant missing();
    static KVariant object(OfficeObject *value);

    const VARIANT &get() const { return v_; }
    VARIANT *put()
    {
        _MVariantClear(&v_);
        return &v_;
    }
    std::uint16_t type() const { return v_.vt; }
    // The value read as a number, a truth value or a text.
    std::int64_t toInt() const;
    bool toBool() const;
    QString toText() const;

private:
    VARIANT v_;
};

// The text of a BSTR (null reads as empty).
QString fromBstr(BSTR text);

// Calls member on target with the arguments; object and value receive the
// out-arguments when given. A missing target fails with E_POINTER.
HRESULT officeCall(OfficeObject *target, const char *member, std::initializer_list<KVariant> args = {},
                   kfc::ks_stdptr<OfficeObject> *object = nullptr, KVariant *value = nullptr);
// The same for a member that only gives an object.
inline HRESULT officeGet(OfficeObject *target, const char *member, kfc::ks_stdptr<OfficeObject> *object,
                         std::initializer_list<KVariant> args = {})
{
    return officeCall(target, member, args, object);
}
// The interface iid of target, or null.
kfc::ks_stdptr<OfficeObject> officeQuery(OfficeObject *target, const IID &iid);
