#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/IDispatch.h"
#include "compat/com/Variant.h"

#include <cstdint>
#include <type_traits>

// An owning VARIANT, made from the C++ value it holds:
//   int32_t -> VT_I4, float -> VT_R4, double -> VT_R8, bool -> VT_BOOL,
//   int16_t -> VT_I2, uint8_t -> VT_UI1, uint32_t -> VT_UI4, int64_t -> VT_I8,
//   uint64_t -> VT_UI8, BSTR / const OLECHAR* -> VT_BSTR (copied; null stays a
//   null BSTR), IUnknown* / IDispatch* -> AddRef'd, VARIANT -> copied, and
//   pointers to the scalar types -> by-reference variants (VT_BYREF | type).
class CComVariant : public VARIANT
{
public:
    CComVariant() noexcept { VariantInit(this); }
    CComVariant(const CComVariant& other) : CComVariant() { VariantCopy(this, &other); }
    CComVariant(const VARIANT& other) : CComVariant() { VariantCopy(this, &other); }
    template <class V>
    requires(!std::is_base_of_v<VARIANT, std::remove_cvref_t<V>>) CComVariant(const V& value) : CComVariant()
    {
        Set(*this, static_cast<std::decay_t<V>>(value));
    }
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other)
        {
            VariantCopy(this, &other);
        }
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }

    // Replaces what `target` holds by `value` (see the class comment).
    template <class V> static HRESULT Set(VARIANT& target, const V& value)
    {
        HRESULT hr = VariantClear(&target);
        if (FAILED(hr))
        {
            return hr;
        }
        VariantInit(&target);
        if constexpr (std::is_same_v<V, std::int32_t>)
        {
            target.vt = VT_I4;
            target.lVal = value;
        }
        else if constexpr (std::is_same_v<V, std::uint32_t>)
        {
            target.vt = VT_UI4;
            target.ulVal = value;
        }
        else if constexpr (std::is_same_v<V, std::int16_t>)
        {
            target.vt = VT_I2;
            target.iVal = value;
        }
        else if constexpr (std::is_same_v<V, std::uint8_t>)
        {
            target.vt = VT_UI1;
            target.bVal = value;
        }
        else if constexpr (std::is_same_v<V, std::int64_t>)
        {
            target.vt = VT_I8;
            target.llVal = value;
        }
        else if constexpr (std::is_same_v<V, std::uint64_t>)
        {
            target.vt = VT_UI8;
            target.ullVal = value;
        }
        else if constexpr (std::is_same_v<V, float>)
        {
            target.vt = VT_R4;
            target.fltVal = value;
        }
        else if constexpr (std::is_same_v<V, double>)
        {
            target.vt = VT_R8;
            target.dblVal = value;
        }
        else if constexpr (std::is_same_v<V, bool>)
        {
            target.vt = VT_BOOL;
            target.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        }
        else if constexpr (std::is_same_v<V, BSTR> || std::is_same_v<V, const OLECHAR*>)
        {
            target.vt = VT_BSTR;
            if (value != nullptr)
            {
                target.bstrVal = std::is_same_v<V, BSTR>
                                     ? SysAllocStringLen(value, SysStringLen(const_cast<BSTR>(value)))
                                     : SysAllocString(value);
                if (target.bstrVal == nullptr)
                {
                    target.vt = VT_EMPTY;
                    return E_OUTOFMEMORY;
                }
            }
        }
        else if constexpr (std::is_same_v<V, IUnknown*> || std::is_same_v<V, IDispatch*>)
        {
            target.vt = std::is_same_v<V, IDispatch*> ? VT_DISPATCH : VT_UNKNOWN;
            target.punkVal = value;
            if (value != nullptr)
            {
                value->AddRef();
            }
        }
        else if constexpr (std::is_same_v<V, VARIANT>)
        {
            return VariantCopy(&target, &value);
        }
        else if constexpr (std::is_pointer_v<V>)
        {
            using TPointee = std::remove_cv_t<std::remove_pointer_t<V>>;
            target.vt = static_cast<VARTYPE>(VT_BYREF | ScalarType<TPointee>());
            target.byref = const_cast<TPointee*>(value);
        }
        else
        {
            static_assert(sizeof(V) == 0, "no variant type for this C++ type");
        }
        return S_OK;
    }

    template <class V> static constexpr VARTYPE ScalarType()
    {
        if constexpr (std::is_same_v<V, std::int32_t>)
            return VT_I4;
        else if constexpr (std::is_same_v<V, std::uint32_t>)
            return VT_UI4;
        else if constexpr (std::is_same_v<V, std::int16_t>)
            return VT_I2;
        else if constexpr (std::is_same_v<V, std::uint8_t>)
            return VT_UI1;
        else if constexpr (std::is_same_v<V, std::int64_t>)
            return VT_I8;
        else if constexpr (std::is_same_v<V, std::uint64_t>)
            return VT_UI8;
        else if constexpr (std::is_same_v<V, float>)
            return VT_R4;
        else if constexpr (std::is_same_v<V, double>)
            return VT_R8;
        else if constexpr (std::is_same_v<V, BSTR>)
            return VT_BSTR;
        else if constexpr (std::is_same_v<V, VARIANT>)
            return VT_VARIANT;
        else if constexpr (std::is_same_v<V, IUnknown*>)
            return VT_UNKNOWN;
        else if constexpr (std::is_same_v<V, IDispatch*>)
            return VT_DISPATCH;
        else
            static_assert(sizeof(V) == 0, "no variant type for this C++ type");
    }
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
