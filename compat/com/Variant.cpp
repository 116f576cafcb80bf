#include "compat/com/Variant.h"

#include "compat/com/Bstr.h"
#include "compat/com/IDispatch.h"
#include "compat/com/IRecordInfo.h"
#include "compat/com/SafeArray.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
bool IsKnownScalar(VARTYPE type)
{
    switch (type)
    {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_RECORD:
        return true;
    default:
        return false;
    }
}

// A scalar value on its way through VariantChangeType: integers exactly,
// floating values as double.
struct SNumber
{
    bool isFloat = false;
    bool isUnsigned = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0.0;
};

HRESULT ParseNumber(BSTR text, SNumber& number)
{
    std::string narrow = BstrToUtf8(text);
    const char* begin = narrow.c_str();
    while (*begin == ' ' || *begin == '\t')
    {
        ++begin;
    }
    if (*begin == '\0')
    {
        return DISP_E_TYPEMISMATCH;
    }
    char* end = nullptr;
    errno = 0;
    long long integer = std::strtoll(begin, &end, 10);
    if (errno == 0 && end != begin && *end == '\0')
    {
        number.integer = integer;
        return S_OK;
    }
    errno = 0;
    double real = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(real))
    {
        return errno == ERANGE ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    number.isFloat = true;
    number.real = real;
    return S_OK;
}

HRESULT ReadNumber(const VARIANT& source, SNumber& number)
{
    switch (source.vt)
    {
    case VT_EMPTY:
        number.integer = 0;
        return S_OK;
    case VT_I1:
        number.integer = source.cVal;
        return S_OK;
    case VT_UI1:
        number.integer = source.bVal;
        return S_OK;
    case VT_I2:
        number.integer = source.iVal;
        return S_OK;
    case VT_UI2:
        number.integer = source.uiVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        number.integer = source.lVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        number.integer = source.ulVal;
        return S_OK;
    case VT_I8:
        number.integer = source.llVal;
        return S_OK;
    case VT_UI8:
        number.isUnsigned = true;
        number.unsignedInteger = source.ullVal;
        return S_OK;
    case VT_BOOL:
        number.integer = source.boolVal != 0 ? -1 : 0;
        return S_OK;
    case VT_R4:
        number.isFloat = true;
        number.real = source.fltVal;
        return S_OK;
    case VT_R8:
    case VT_DATE:
        number.isFloat = true;
        number.real = source.dblVal;
        return S_OK;
    case VT_BSTR:
        return ParseNumber(source.bstrVal, number);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Rounds a floating value to an integer in [low, high] the platform's way
// (halves to even).
template <class T> HRESULT ToInteger(const SNumber& number, T& out)
{
    using TLimits = std::numeric_limits<T>;
    if (number.isFloat)
    {
        double rounded = std::nearbyint(number.real);
        if (!(rounded >= static_cast<double>(TLimits::min()) &&
              rounded <= static_cast<double>(TLimits::max())))
        {
            return DISP_E_OVERFLOW;
        }
        // The top of a 64-bit range is not exact as a double.
        if (rounded == static_cast<double>(TLimits::max()) && sizeof(T) == 8)
        {
            return DISP_E_OVERFLOW;
        }
        out = static_cast<T>(rounded);
        return S_OK;
    }
    if (number.isUnsigned)
    {
        if (number.unsignedInteger > static_cast<std::uint64_t>(TLimits::max()))
        {
            return DISP_E_OVERFLOW;
        }
        out = static_cast<T>(number.unsignedInteger);
        return S_OK;
    }
    if constexpr (TLimits::is_signed)
    {
        if (number.integer < static_cast<std::int64_t>(TLimits::min()) ||
            number.integer > static_cast<std::int64_t>(TLimits::max()))
        {
            return DISP_E_OVERFLOW;
        }
    }
    else
    {
        if (number.integer < 0 || static_cast<std::uint64_t>(number.integer) > TLimits::max())
        {
            return DISP_E_OVERFLOW;
        }
    }
    out = static_cast<T>(number.integer);
    return S_OK;
}

double ToDouble(const SNumber& number)
{
    if (number.isFloat)
    {
        return number.real;
    }
    return number.isUnsigned ? static_cast<double>(number.unsignedInteger)
                             : static_cast<double>(number.integer);
}

bool IsZero(const SNumber& number)
{
    return number.isFloat      ? number.real == 0.0
           : number.isUnsigned ? number.unsignedInteger == 0
                               : number.integer == 0;
}

HRESULT ToText(const SNumber& number, VARTYPE sourceType, USHORT flags, BSTR& out)
{
    char buffer[64];
    if (sourceType == VT_EMPTY)
    {
        buffer[0] = '\0';
    }
    else if (sourceType == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0)
    {
        std::snprintf(buffer, sizeof buffer, "%s", number.integer != 0 ? "True" : "False");
    }
    else if (number.isFloat)
    {
        std::snprintf(buffer, sizeof buffer, sourceType == VT_R4 ? "%.7g" : "%.15g", number.real);
    }
    else if (number.isUnsigned)
    {
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(number.unsignedInteger));
    }
    else
    {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number.integer));
    }
    out = SysAllocStringUtf8(buffer);
    return out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// "True" or "False" in any case, blanks around allowed.
bool ParseBoolWord(BSTR text, bool& value)
{
    std::string narrow = BstrToUtf8(text);
    std::size_t begin = narrow.find_first_not_of(" \t");
    std::size_t end = narrow.find_last_not_of(" \t");
    if (begin == std::string::npos)
    {
        return false;
    }
    std::string word = narrow.substr(begin, end - begin + 1);
    for (char& c : word)
    {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (word == "true" || word == "false")
    {
        value = word == "true";
        return true;
    }
    return false;
}

HRESULT Convert(const VARIANT& source, VARTYPE type, USHORT flags, VARIANT& out)
{
    VariantInit(&out);
    if (type == VT_EMPTY)
    {
        return S_OK;
    }
    if (source.vt == VT_NULL)
    {
        return DISP_E_TYPEMISMATCH;
    }
    bool word = false;
    if (type == VT_BOOL && source.vt == VT_BSTR && ParseBoolWord(source.bstrVal, word))
    {
        out.vt = VT_BOOL;
        out.boolVal = word ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    SNumber number;
    HRESULT hr = ReadNumber(source, number);
    if (FAILED(hr))
    {
        return hr;
    }
    switch (type)
    {
    case VT_I1:
        hr = ToInteger(number, out.cVal);
        break;
    case VT_UI1:
        hr = ToInteger(number, out.bVal);
        break;
    case VT_I2:
        hr = ToInteger(number, out.iVal);
        break;
    case VT_UI2:
        hr = ToInteger(number, out.uiVal);
        break;
    case VT_I4:
    case VT_INT:
        hr = ToInteger(number, out.lVal);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = ToInteger(number, out.ulVal);
        break;
    case VT_I8:
        hr = ToInteger(number, out.llVal);
        break;
    case VT_UI8:
        hr = ToInteger(number, out.ullVal);
        break;
    case VT_R4:
    {
        double value = ToDouble(number);
        if (std::fabs(value) > FLT_MAX)
        {
            return DISP_E_OVERFLOW;
        }
        out.fltVal = static_cast<float>(value);
        break;
    }
    case VT_R8:
    case VT_DATE:
        out.dblVal = ToDouble(number);
        break;
    case VT_BOOL:
        out.boolVal = IsZero(number) ? VARIANT_FALSE : VARIANT_TRUE;
        break;
    case VT_BSTR:
        hr = ToText(number, source.vt, flags, out.bstrVal);
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (SUCCEEDED(hr))
    {
        out.vt = type;
    }
    return hr;
}
} // namespace

void VariantInit(VARIANTARG* variant)
{
    if (variant != nullptr)
    {
        std::memset(variant, 0, sizeof *variant);
    }
}

HRESULT VariantClear(VARIANTARG* variant)
{
    if (variant == nullptr)
    {
        return E_INVALIDARG;
    }
    if ((variant->vt & VT_BYREF) == 0)
    {
        if ((variant->vt & VT_ARRAY) != 0)
        {
            HRESULT hr = SafeArrayDestroy(variant->parray);
            if (FAILED(hr))
            {
                return hr;
            }
        }
        else
        {
            switch (variant->vt)
            {
            case VT_BSTR:
                SysFreeString(variant->bstrVal);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (variant->punkVal != nullptr)
                {
                    variant->punkVal->Release();
                }
                break;
            case VT_RECORD:
                if (variant->brecVal.pRecInfo != nullptr)
                {
                    if (variant->brecVal.pvRecord != nullptr)
                    {
                        variant->brecVal.pRecInfo->RecordDestroy(variant->brecVal.pvRecord);
                    }
                    variant->brecVal.pRecInfo->Release();
                }
                break;
            default:
                if (!IsKnownScalar(variant->vt))
                {
                    return DISP_E_BADVARTYPE;
                }
                break;
            }
        }
    }
    // Only the type is reset, as on the original platform: a caller that
    // reads a cleared variant's 32-bit value sees the last one written.
    variant->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    if (destination == source)
    {
        return S_OK;
    }
    VARIANT copy = *source;
    if ((source->vt & VT_BYREF) == 0)
    {
        if ((source->vt & VT_ARRAY) != 0)
        {
            HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr))
            {
                return hr;
            }
        }
        else
        {
            switch (source->vt)
            {
            case VT_BSTR:
                if (source->bstrVal != nullptr)
                {
                    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                    if (copy.bstrVal == nullptr)
                    {
                        return E_OUTOFMEMORY;
                    }
                }
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (source->punkVal != nullptr)
                {
                    source->punkVal->AddRef();
                }
                break;
            case VT_RECORD:
                if (source->brecVal.pRecInfo != nullptr)
                {
                    if (source->brecVal.pvRecord != nullptr)
                    {
                        HRESULT hr = source->brecVal.pRecInfo->RecordCreateCopy(source->brecVal.pvRecord,
                                                                                &copy.brecVal.pvRecord);
                        if (FAILED(hr))
                        {
                            return hr;
                        }
                    }
                    source->brecVal.pRecInfo->AddRef();
                }
                break;
            default:
                if (!IsKnownScalar(source->vt))
                {
                    return DISP_E_BADVARTYPE;
                }
                break;
            }
        }
    }
    HRESULT hr = VariantClear(destination);
    if (FAILED(hr))
    {
        VariantClear(&copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    if ((source->vt & VT_BYREF) == 0)
    {
        return VariantCopy(destination, source);
    }
    if (source->byref == nullptr)
    {
        return E_INVALIDARG;
    }
    VARTYPE type = static_cast<VARTYPE>(source->vt & ~VT_BYREF);
    VARIANT value;
    VariantInit(&value);
    if (type == VT_VARIANT)
    {
        // A reference to a variant copies that variant (one level only).
        HRESULT hr = VariantCopy(&value, source->pvarVal);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    else
    {
        value.vt = type;
        if ((type & VT_ARRAY) != 0)
        {
            value.parray = *source->pparray;
        }
        else
        {
            switch (type)
            {
            case VT_I1:
            case VT_UI1:
                value.bVal = *source->pbVal;
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                value.iVal = *source->piVal;
                break;
            case VT_I4:
            case VT_UI4:
            case VT_INT:
            case VT_UINT:
            case VT_ERROR:
                value.lVal = *source->plVal;
                break;
            case VT_R4:
                value.fltVal = *source->pfltVal;
                break;
            case VT_I8:
            case VT_UI8:
                value.llVal = *source->pllVal;
                break;
            case VT_R8:
            case VT_DATE:
                value.dblVal = *source->pdblVal;
                break;
            case VT_BSTR:
                value.bstrVal = *source->pbstrVal;
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                value.punkVal = *source->ppunkVal;
                break;
            default:
                return DISP_E_BADVARTYPE;
            }
        }
        // `value` borrows the referenced contents; copying makes them ours.
        VARIANT borrowed = value;
        VariantInit(&value);
        HRESULT hr = VariantCopy(&value, &borrowed);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    HRESULT hr = VariantClear(destination);
    if (FAILED(hr))
    {
        VariantClear(&value);
        return hr;
    }
    *destination = value;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, source);
    if (FAILED(hr))
    {
        return hr;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (value.vt == type)
    {
        converted = value;
        VariantInit(&value);
    }
    else
    {
        hr = Convert(value, type, flags, converted);
        VariantClear(&value);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    hr = VariantClear(destination);
    if (FAILED(hr))
    {
        VariantClear(&converted);
        return hr;
    }
    *destination = converted;
    return S_OK;
}
