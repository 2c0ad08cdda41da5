#pragma once

// The component-object base of the office suite's automation, as our code
// uses it: status codes, length-prefixed UTF-16 strings (BSTR) with their
// allocation functions, variants of the kinds the commands pass, interface
// ids, reference counting and the reference-counted pointer ks_stdptr.
// Written for this program; the suite's own SDK is not used.

#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using VARIANT_BOOL = std::int16_t;
using BSTR = char16_t *;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
// The suite has no such operation.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
// The user answered the suite's own question with "cancel".
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline bool FAILED(HRESULT result) { return result < 0; }

// Strings: the UTF-16 text follows a 32-bit byte length and ends in a zero.
BSTR _XSysAllocString(const char16_t *text);
BSTR _XSysAllocStringLen(const char16_t *text, std::uint32_t length);
void _XSysFreeString(BSTR text);
std::uint32_t _XSysStringLen(BSTR text);

class IUnknown;

enum VARENUM : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_I8 = 20,
};

struct VARIANT {
    std::uint16_t vt;
    union {
        std::int32_t lVal;
        std::int64_t llVal;
        float fltVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown *pdispVal;
    };
};

void _MVariantInit(VARIANT *variant);
// Frees what the variant holds (string, object reference) and empties it.
HRESULT _MVariantClear(VARIANT *variant);
HRESULT _MVariantCopy(VARIANT *target, const VARIANT *source);

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
using IID = GUID;
bool operator==(const GUID &a, const GUID &b);
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

extern const IID IID_IUnknown;

class IUnknown
{
public:
    virtual HRESULT QueryInterface(const IID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

namespace kfc {

// Holds one reference; a pointer that is dropped is given back with Release.
template <typename T>
class ks_stdptr
{
public:
    ks_stdptr() = default;
    ks_stdptr(T *object) : p(object)
    {
        if (p)
            p->AddRef();
    }
    ks_stdptr(const ks_stdptr &other) : ks_stdptr(other.p) {}
    ks_stdptr(ks_stdptr &&other) noexcept : p(other.p) { other.p = nullptr; }
    ~ks_stdptr() { clear(); }
    ks_stdptr &operator=(ks_stdptr other) noexcept
    {
        T *old = p;
        p = other.p;
        other.p = old;
        return *this;
    }

    T *operator->() const { return p; }
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    // The out-argument of a call that hands over a reference.
    T **put()
    {
        clear();
        return &p;
    }
    void clear()
    {
        if (p) {
            T *old = p;
            p = nullptr;
            old->Release();
        }
    }

private:
    T *p = nullptr;
};

} // namespace kfc
