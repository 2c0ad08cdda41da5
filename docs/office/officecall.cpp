/*
 * Turns C++ values into VARIANT arguments, makes the late-bound call and reads the results back.
 * The KVariant factories fill an owned variant, officeCall lends the raw structs to Invoke, and
 * the readers convert an out value without changing what is stored. A value of a type that a
 * reader does not handle comes back as 0, false or empty text.
 */
#include "officecall.h"

#include <vector>

KVariant KVariant::i4(std::int32_t value)
{
    KVariant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

KVariant KVariant::i8(std::int64_t value)
{
    KVariant v;
    v.v_.vt = VT_I8;
    v.v_.llVal = value;
    return v;
}

KVariant KVariant::r4(float value)
{
    KVariant v;
    v.v_.vt = VT_R4;
    v.v_.fltVal = value;
    return v;
}

KVariant KVariant::boolean(bool value)
{
    KVariant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

KVariant KVariant::text(const QString &value)
{
    KVariant v;
    v.v_.vt = VT_BSTR;
    v.v_.bstrVal = _XSysAllocStringLen(reinterpret_cast<const char16_t *>(value.utf16()),
                                       static_cast<std::uint32_t>(value.size()));
    return v;
}

KVariant KVariant::missing()
{
    KVariant v;
    v.v_.vt = VT_ERROR;
    v.v_.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

KVariant KVariant::object(OfficeObject *value)
{
    KVariant v;
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = value;
    // Clearing the variant releases the object, so the variant needs a reference of its own.
    if (value)
        value->AddRef();
    return v;
}

// Fractions are cut toward zero: 2.9 reads as 2, and 0.5 is false in toBool. A true boolean reads
// as -1, the value of VARIANT_TRUE, so do not compare it with 1.
std::int64_t KVariant::toInt() const
{
    switch (v_.vt) {
    case VT_I4:
        return v_.lVal;
    case VT_I8:
        return v_.llVal;
    case VT_R4:
        return static_cast<std::int64_t>(v_.fltVal);
    case VT_BOOL:
        return v_.boolVal;
    default:
        return 0;
    }
}

bool KVariant::toBool() const { return toInt() != 0; }

QString KVariant::toText() const { return v_.vt == VT_BSTR ? fromBstr(v_.bstrVal) : QString(); }

QString fromBstr(BSTR text)
{
    if (!text)
        return QString();
    return QString::fromUtf16(text, static_cast<int>(_XSysStringLen(text)));
}

HRESULT officeCall(OfficeObject *target, const char *member, std::initializer_list<KVariant> args,
                   kfc::ks_stdptr<OfficeObject> *object, KVariant *value)
{
    // This lets callers chain calls unchecked: a null object from one call makes the next fail,
    // with the out-arguments left untouched.
    if (!target)
        return E_POINTER;
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    for (const KVariant &arg : args)
        raw.push_back(arg.get()); // borrowed: the KVariants free them after the call
    return target->Invoke(member, raw.data(), static_cast<int>(raw.size()), object ? object->put() : nullptr,
                          value ? value->put() : nullptr);
}

kfc::ks_stdptr<OfficeObject> officeQuery(OfficeObject *target, const IID &iid)
{
    kfc::ks_stdptr<OfficeObject> result;
    if (target) {
        void *raw = nullptr;
        // QueryInterface already added the reference, so the pointer is stored without another
        // AddRef.
        if (target->QueryInterface(iid, &raw) >= 0)
            *result.put() = static_cast<OfficeObject *>(raw);
    }
    return result;
}
