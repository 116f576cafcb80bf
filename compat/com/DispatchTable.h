#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/ComVariant.h"
#include "compat/com/IDispatch.h"
#include "compat/com/SafeArray.h"
#include "compat/com/Variant.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

// IDispatch without type libraries: a class lists its members in a table of
// entries, each a DISPID, an optional name and a member function. The
// function's C++ signature gives the entry's function information (the
// variant type of each parameter and of the result), which Invoke uses to
// check and convert the arguments:
//
//   static std::span<const CDispatchEntry<CSink>> DispatchMap()
//   {
//       static constexpr CDispatchEntry<CSink> entries[] = {
//           DispatchEntry<&CSink::OnModelUpdate>(1, u"OnModelUpdate"),
//           DispatchEntry<&CSink::OnProgress>(2),
//       };
//       return entries;
//   }
//
// Parameter types: BSTR (VT_BSTR, borrowed for the call), int32_t (VT_I4),
// uint32_t, int16_t, uint8_t, int64_t, uint64_t, float (VT_R4), double
// (VT_R8), bool (VT_BOOL), IUnknown*, IDispatch* (borrowed), VARIANT* (the
// argument as it came), SAFEARRAY* (any VT_ARRAY), SAFEARRAY** (VT_BYREF |
// VT_ARRAY) and pointers to the scalar types (VT_BYREF | type, exact). A
// by-value argument of another scalar type is converted as VariantChangeType
// does; a conversion that fails gives DISP_E_TYPEMISMATCH (or
// DISP_E_OVERFLOW) with the argument's index. The result: void, or a scalar
// or BSTR written into the result variant.

constexpr int kMaxDispatchParams = 16;

// One member's function information.
struct SFuncInfo
{
    VARTYPE returnType; // VT_EMPTY: no result
    SHORT paramCount;
    VARTYPE paramTypes[kMaxDispatchParams];
};

template <class T> struct CDispatchEntry
{
    DISPID dispid;
    const OLECHAR* name; // for GetIDsOfNames; may be null
    HRESULT (*invoke)(T* self, DISPPARAMS* params, VARIANT* result, UINT* argumentError);
    const SFuncInfo* info;
};

// A sink map entry: the entry of one IDispEventSimpleImpl<sinkId, ...> base.
template <class T> struct CSinkEntry
{
    UINT sinkId;
    CDispatchEntry<T> entry;
};

namespace DispatchDetail
{
template <class A> struct SArg
{
    static constexpr VARTYPE vt = CComVariant::ScalarType<A>();

    static HRESULT Get(VARIANT& argument, VARIANT& converted, A& out)
    {
        const VARIANT* source = &argument;
        if (argument.vt == (VT_BYREF | VT_VARIANT))
        {
            source = argument.pvarVal;
            if (source == nullptr)
            {
                return DISP_E_TYPEMISMATCH;
            }
        }
        if (source->vt != vt)
        {
            HRESULT hr = VariantChangeType(&converted, source, 0, vt);
            if (FAILED(hr))
            {
                return hr;
            }
            source = &converted;
        }
        out = Read(*source);
        return S_OK;
    }

    static A Read(const VARIANT& value)
    {
        if constexpr (std::is_same_v<A, std::int32_t>)
            return value.lVal;
        else if constexpr (std::is_same_v<A, std::uint32_t>)
            return value.ulVal;
        else if constexpr (std::is_same_v<A, std::int16_t>)
            return value.iVal;
        else if constexpr (std::is_same_v<A, std::uint8_t>)
            return value.bVal;
        else if constexpr (std::is_same_v<A, std::int64_t>)
            return value.llVal;
        else if constexpr (std::is_same_v<A, std::uint64_t>)
            return value.ullVal;
        else if constexpr (std::is_same_v<A, float>)
            return value.fltVal;
        else if constexpr (std::is_same_v<A, double>)
            return value.dblVal;
        else if constexpr (std::is_same_v<A, BSTR>)
            return value.bstrVal;
        else
            static_assert(sizeof(A) == 0, "no variant type for this parameter type");
    }
};

template <> struct SArg<bool>
{
    static constexpr VARTYPE vt = VT_BOOL;

    static HRESULT Get(VARIANT& argument, VARIANT& converted, bool& out)
    {
        VARIANT_BOOL value = VARIANT_FALSE;
        const VARIANT* source = argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
        if (source == nullptr)
        {
            return DISP_E_TYPEMISMATCH;
        }
        if (source->vt == VT_BOOL)
        {
            value = source->boolVal;
        }
        else
        {
            HRESULT hr = VariantChangeType(&converted, source, 0, VT_BOOL);
            if (FAILED(hr))
            {
                return hr;
            }
            value = converted.boolVal;
        }
        out = value != VARIANT_FALSE;
        return S_OK;
    }
};

template <> struct SArg<VARIANT*>
{
    static constexpr VARTYPE vt = VT_VARIANT;

    static HRESULT Get(VARIANT& argument, VARIANT&, VARIANT*& out)
    {
        out = argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
        return out != nullptr ? S_OK : DISP_E_TYPEMISMATCH;
    }
};

template <class I>
requires std::is_base_of_v<IUnknown, I>
struct SArg<I*>
{
    static constexpr VARTYPE vt = std::is_same_v<I, IDispatch> ? VT_DISPATCH : VT_UNKNOWN;

    static HRESULT Get(VARIANT& argument, VARIANT&, I*& out)
    {
        if (argument.vt == VT_EMPTY || argument.vt == VT_NULL)
        {
            out = nullptr;
            return S_OK;
        }
        if (argument.vt != vt && !(vt == VT_UNKNOWN && argument.vt == VT_DISPATCH))
        {
            return DISP_E_TYPEMISMATCH;
        }
        out = static_cast<I*>(argument.punkVal);
        return S_OK;
    }
};

template <> struct SArg<SAFEARRAY*>
{
    static constexpr VARTYPE vt = VT_ARRAY;

    static HRESULT Get(VARIANT& argument, VARIANT&, SAFEARRAY*& out)
    {
        if ((argument.vt & VT_ARRAY) == 0)
        {
            return DISP_E_TYPEMISMATCH;
        }
        out = (argument.vt & VT_BYREF) != 0 ? (argument.pparray != nullptr ? *argument.pparray : nullptr)
                                            : argument.parray;
        return S_OK;
    }
};

template <> struct SArg<SAFEARRAY**>
{
    static constexpr VARTYPE vt = VT_BYREF | VT_ARRAY;

    static HRESULT Get(VARIANT& argument, VARIANT&, SAFEARRAY**& out)
    {
        if ((argument.vt & (VT_BYREF | VT_ARRAY)) != (VT_BYREF | VT_ARRAY))
        {
            return DISP_E_TYPEMISMATCH;
        }
        out = argument.pparray;
        return S_OK;
    }
};

// By-reference scalars: the exact type only, since the callee writes through.
template <class A>
requires(!std::is_base_of_v<IUnknown, A> && !std::is_same_v<A, VARIANT> && !std::is_same_v<A, SAFEARRAY> &&
         !std::is_same_v<A, SAFEARRAY*> && !std::is_same_v<A, OLECHAR>) struct SArg<A*>
{
    static constexpr VARTYPE vt = VT_BYREF | CComVariant::ScalarType<A>();

    static HRESULT Get(VARIANT& argument, VARIANT&, A*& out)
    {
        if (argument.vt != vt)
        {
            return DISP_E_TYPEMISMATCH;
        }
        out = static_cast<A*>(argument.byref);
        return S_OK;
    }
};

template <class R> struct SResult
{
    static constexpr VARTYPE vt = SArg<R>::vt;

    static void Set(VARIANT* result, const R& value)
    {
        if constexpr (std::is_same_v<R, BSTR>)
        {
            // The handler hands over a BSTR it made.
            if (result == nullptr)
            {
                SysFreeString(value);
                return;
            }
            VariantClear(result);
            result->vt = VT_BSTR;
            result->bstrVal = value;
        }
        else if (result != nullptr)
        {
            CComVariant::Set(*result, value);
        }
    }
};

template <> struct SResult<void>
{
    static constexpr VARTYPE vt = VT_EMPTY;
};

template <class F> struct SMember;

template <class C, class R, class... A> struct SMember<R (C::*)(A...)>
{
    using Class = C;
    using Return = R;
    static constexpr std::size_t Count = sizeof...(A);

    static constexpr SFuncInfo Info()
    {
        static_assert(sizeof...(A) <= kMaxDispatchParams, "too many parameters for a dispatch member");
        SFuncInfo info{};
        info.returnType = SResult<R>::vt;
        info.paramCount = static_cast<SHORT>(sizeof...(A));
        int index = 0;
        ((info.paramTypes[index++] = SArg<std::remove_cv_t<A>>::vt), ...);
        static_cast<void>(index);
        return info;
    }

    template <auto Method, class T>
    static HRESULT Invoke(T* self, DISPPARAMS* params, VARIANT* result, UINT* argumentError)
    {
        return Run<Method>(self, params, result, argumentError, std::index_sequence_for<A...>{});
    }

    template <auto Method, class T, std::size_t... I>
    static HRESULT Run(T* self, DISPPARAMS* params, VARIANT* result, UINT* argumentError,
                       std::index_sequence<I...>)
    {
        constexpr UINT count = sizeof...(A);
        static_cast<void>(argumentError);
        if (params != nullptr && params->cNamedArgs != 0)
        {
            return DISP_E_NONAMEDARGS;
        }
        if ((params == nullptr ? 0u : params->cArgs) != count || (count > 0 && params->rgvarg == nullptr))
        {
            return DISP_E_BADPARAMCOUNT;
        }
        VARIANT converted[count + 1];
        for (VARIANT& value : converted)
        {
            VariantInit(&value);
        }
        std::tuple<std::remove_cv_t<A>...> values{};
        HRESULT hr = S_OK;
        // Arguments arrive in reverse order: the first parameter is last.
        (
            [&]
            {
                if (SUCCEEDED(hr))
                {
                    hr = SArg<std::remove_cv_t<A>>::Get(params->rgvarg[count - 1 - I], converted[I],
                                                        std::get<I>(values));
                    if (FAILED(hr) && argumentError != nullptr)
                    {
                        *argumentError = count - 1 - I;
                    }
                }
            }(),
            ...);
        if (SUCCEEDED(hr))
        {
            try
            {
                if constexpr (std::is_void_v<R>)
                {
                    (self->*Method)(std::get<I>(values)...);
                }
                else
                {
                    SResult<R>::Set(result, (self->*Method)(std::get<I>(values)...));
                }
            }
            catch (...)
            {
                hr = DISP_E_EXCEPTION;
            }
        }
        for (VARIANT& value : converted)
        {
            VariantClear(&value);
        }
        return hr;
    }
};

template <class C, class R, class... A> struct SMember<R (C::*)(A...) noexcept> : SMember<R (C::*)(A...)>
{
};

template <auto Method> inline constexpr SFuncInfo kFuncInfo = SMember<decltype(Method)>::Info();

inline bool SameName(const OLECHAR* a, const OLECHAR* b)
{
    auto fold = [](OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        if (fold(*a) != fold(*b))
        {
            return false;
        }
    }
    return *a == *b;
}
} // namespace DispatchDetail

// The entry for member function `Method` of T (by default the class that
// declares it).
template <auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CDispatchEntry<T> DispatchEntry(DISPID dispid, const OLECHAR* name = nullptr)
{
    using TMember = DispatchDetail::SMember<decltype(Method)>;
    return CDispatchEntry<T>{dispid, name, &TMember::template Invoke<Method, T>,
                             &DispatchDetail::kFuncInfo<Method>};
}

template <UINT SinkId, auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CSinkEntry<T> SinkEntry(DISPID dispid)
{
    return CSinkEntry<T>{SinkId, DispatchEntry<Method, T>(dispid)};
}

// IDispatch::Invoke over a table: DISP_E_UNKNOWNINTERFACE unless iid is
// IID_NULL; `notFound` for a DISPID the table does not list.
template <class T>
HRESULT InvokeDispatchTable(T* self, std::span<const CDispatchEntry<T>> table, DISPID dispid, REFIID iid,
                            DISPPARAMS* params, VARIANT* result, UINT* argumentError, HRESULT notFound)
{
    if (!(iid == IID_NULL))
    {
        return DISP_E_UNKNOWNINTERFACE;
    }
    for (const CDispatchEntry<T>& entry : table)
    {
        if (entry.dispid == dispid)
        {
            return entry.invoke(self, params, result, argumentError);
        }
    }
    return notFound;
}

// IDispatch::GetIDsOfNames over a table: the member name (compared without
// regard to ASCII case) gives its DISPID; parameter names are not known.
template <class T>
HRESULT DispatchTableNames(std::span<const CDispatchEntry<T>> table, REFIID iid, LPOLESTR* names, UINT count,
                           DISPID* ids)
{
    if (!(iid == IID_NULL))
    {
        return DISP_E_UNKNOWNINTERFACE;
    }
    if (names == nullptr || ids == nullptr)
    {
        return E_POINTER;
    }
    for (UINT i = 0; i < count; ++i)
    {
        ids[i] = DISPID_UNKNOWN;
    }
    if (count == 0)
    {
        return S_OK;
    }
    for (const CDispatchEntry<T>& entry : table)
    {
        if (entry.name != nullptr && names[0] != nullptr && DispatchDetail::SameName(entry.name, names[0]))
        {
            ids[0] = entry.dispid;
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}
