/*
 * Implements strings with a length prefix and variants that own what they hold. A string pointer
 * addresses the text, with the byte length in the four bytes before it; allocation, release and
 * length lookup all rely on that layout. The variant functions build on it, and clearing or
 * copying is where strings and object references change hands.
 */
#include "kfcbase.h"

#include <cstdlib>
#include <cstring>

BSTR _XSysAllocString(const char16_t *text)
{
    if (!text)
        return nullptr;
    std::uint32_t length = 0;
    while (text[length])
        ++length;
    return _XSysAllocStringLen(text, length);
}

BSTR _XSysAllocStringLen(const char16_t *text, std::uint32_t length)
{
    const std::size_t bytes = std::size_t(length) * sizeof(char16_t);
    // Prefix, text and final zero: for "ab" that is 4 + 4 + 2 = 10 bytes, and the prefix holds 4.
    // Without a text the characters are zeroed for the caller to fill.
    auto *block = static_cast<char *>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto *result = reinterpret_cast<char16_t *>(block + sizeof(std::uint32_t));
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

void _XSysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char *>(text) - sizeof(std::uint32_t));
}

std::uint32_t _XSysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, reinterpret_cast<const char *>(text) - sizeof(std::uint32_t), sizeof byteLength);
    // Read from the prefix, so zeros inside the text count too.
    return byteLength / sizeof(char16_t);
}

void _MVariantInit(VARIANT *variant)
{
    std::memset(variant, 0, sizeof *variant);
    variant->vt = VT_EMPTY;
}

HRESULT _MVariantClear(VARIANT *variant)
{
    if (!variant)
        return E_POINTER;
    if (variant->vt == VT_BSTR)
        _XSysFreeString(variant->bstrVal);
    else if (variant->vt == VT_DISPATCH && variant->pdispVal)
        variant->pdispVal->Release();
    // Emptying it makes a second clear harmless.
    _MVariantInit(variant);
    return S_OK;
}

HRESULT _MVariantCopy(VARIANT *target, const VARIANT *source)
{
    if (!target || !source)
        return E_POINTER;
    // The target must be initialised already, because its old content is released here.
    if (target != source)
        _MVariantClear(target);
    *target = *source;
    if (source->vt == VT_BSTR)
        target->bstrVal = _XSysAllocStringLen(source->bstrVal, _XSysStringLen(source->bstrVal));
    else if (source->vt == VT_DISPATCH && source->pdispVal)
        source->pdispVal->AddRef();
    return S_OK;
}

bool operator==(const GUID &a, const GUID &b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3
        && std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
