/*
 * Carries a call by member name to a stored function and brings its result back. Invoke resets the
 * out-arguments, looks the name up in the member table and runs the function with a LoCall, which
 * converts arguments on reading and replies through give or answer. An unknown name yields
 * E_NOTIMPL, and UNO or standard exceptions end as E_FAIL with a debug line. Objects start with no
 * references; give and QueryInterface add the one that the receiver must release.
 */
#include "loobject.h"

#include <QDebug>

#include <com/sun/star/uno/Exception.hpp>

const IID IID_LoObject = {0x5a454d80u, 0x0ff1, 0xce00, {0x9e, 0x4b, 'L', 'O', 0, 0, 0, 1}};

namespace {

bool isGiven(const VARIANT *v)
{
    return v && v->vt != VT_EMPTY && !(v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

} // namespace

bool LoCall::given(int i) const { return isGiven(arg(i)); }

QString LoCall::text(int i) const
{
    const VARIANT *v = arg(i);
    if (!v)
        return QString();
    switch (v->vt) {
    case VT_BSTR:
        return v->bstrVal ? QString::fromUtf16(v->bstrVal, static_cast<int>(_XSysStringLen(v->bstrVal))) : QString();
    case VT_I4:
        return QString::number(v->lVal);
    case VT_I8:
        return QString::number(v->llVal);
    default:
        return QString();
    }
}

// Types not listed, and text that is no whole number, yield the fallback: "12" reads as 12, but
// "1.5" as the fallback. A VT_R4 of 2.9 is cut to 2.
long long LoCall::integer(int i, long long fallback) const
{
    const VARIANT *v = arg(i);
    if (!isGiven(v))
        return fallback;
    switch (v->vt) {
    case VT_I4:
        return v->lVal;
    case VT_I8:
        return v->llVal;
    case VT_R4:
        return static_cast<long long>(v->fltVal);
    case VT_BOOL:
        return v->boolVal;
    case VT_BSTR: {
        bool ok = false;
        const long long value = text(i).toLongLong(&ok);
        return ok ? value : fallback;
    }
    default:
        return fallback;
    }
}

double LoCall::number(int i, double fallback) const
{
    const VARIANT *v = arg(i);
    if (v && v->vt == VT_R4)
        return v->fltVal;
    return static_cast<double>(integer(i, static_cast<long long>(fallback)));
}

// VARIANT_TRUE is -1, so the fallback is passed in the same form; any nonzero integer counts as
// true.
bool LoCall::truth(int i, bool fallback) const { return integer(i, fallback ? -1 : 0) != 0; }

css::uno::Any LoCall::payload(int i) const
{
    const VARIANT *v = arg(i);
    if (!v || v->vt != VT_DISPATCH || !v->pdispVal)
        return css::uno::Any();
    void *raw = nullptr;
    if (v->pdispVal->QueryInterface(IID_LoObject, &raw) < 0 || !raw)
        return css::uno::Any();
    // The cast from void relies on OfficeObject being the sole base of LoObject. A foreign object
    // does not know IID_LoObject and has already led to an empty Any.
    auto *object = static_cast<LoObject *>(raw);
    css::uno::Any result = object->payload();
    object->Release();
    return result;
}

void LoCall::give(OfficeObject *object)
{
    if (!object_ || !object)
        return;
    object->AddRef();
    *object_ = object;
}

void LoCall::answer(long long value)
{
    if (!value_)
        return;
    _MVariantClear(value_);
    value_->vt = VT_I8;
    value_->llVal = value;
}

void LoCall::answer(bool value)
{
    if (!value_)
        return;
    _MVariantClear(value_);
    value_->vt = VT_BOOL;
    value_->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void LoCall::answer(const QString &value)
{
    if (!value_)
        return;
    // Clearing first frees a string from an earlier answer. The new string belongs to the VARIANT,
    // and whoever clears that frees it.
    _MVariantClear(value_);
    value_->vt = VT_BSTR;
    value_->bstrVal = _XSysAllocStringLen(reinterpret_cast<const char16_t *>(value.utf16()),
                                          static_cast<std::uint32_t>(value.size()));
}

LoObject &LoObject::on(const char *member, LoMember function)
{
    members_[member] = std::move(function);
    return *this;
}

LoObject &LoObject::onInterface(const IID &iid, std::function<OfficeObject *()> make)
{
    interfaces_.emplace_back(iid, std::move(make));
    return *this;
}

HRESULT LoObject::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    OfficeObject *found = nullptr;
    if (iid == IID_IUnknown || iid == IID_OfficeObject || iid == IID_LoObject) {
        found = this;
    } else {
        // The object is made anew for each query, so asking twice for the same id gives two
        // separate objects.
        for (const auto &entry : interfaces_)
            if (entry.first == iid) {
                try {
                    found = entry.second();
                } catch (const css::uno::Exception &) {
                    found = nullptr;
                }
            }
    }
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    *object = found;
    return S_OK;
}

ULONG LoObject::Release()
{
    // The count is kept in a local because references_ is gone once the object is deleted.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT LoObject::Invoke(const char *member, const VARIANT *args, int count, OfficeObject **object, VARIANT *value)
{
    if (object)
        *object = nullptr;
    // Must come before the member runs: answer() clears the value, and clearing an uninitialised
    // VARIANT could free a stray pointer.
    if (value)
        _MVariantInit(value);
    const auto found = members_.find(member);
    // A member the office has no equivalent for.
    if (found == members_.end())
        return E_NOTIMPL;
    LoCall call(args, count, object, value);
    try {
        return found->second(call);
    } catch (const css::uno::Exception &error) {
        qDebug().noquote() << "LibreOffice refused" << member << ":" << QString::fromUtf16(
                                  reinterpret_cast<const char16_t *>(error.Message.getStr()), error.Message.getLength());
        return E_FAIL;
    } catch (const std::exception &error) {
        qDebug().noquote() << "LibreOffice call failed" << member << ":" << error.what();
        return E_FAIL;
    }
}
