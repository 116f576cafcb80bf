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
// entries, each a DISPID, what kind of member it is (method, property get,
// property put), an optional name and a member function. The function's C++
// signature gives the entry's function information (the variant type of
// each parameter and of the result), which Invoke uses to check and convert
// the arguments:
//
//   static std::span<const CDispatchEntry<CModel>> DispatchMap()
//   {
//       static constexpr CDispatchEntry<CModel> entries[] = {
//           DispatchEntry<&CModel::Update>(1, u"Update"),              // DISPATCH_METHOD
//           DispatchPropertyGet<&CModel::GetScale>(2, u"Scale"),       // DISPATCH_PROPERTYGET
//           DispatchPropertyPut<&CModel::SetScale>(2, u"Scale"),       // DISPATCH_PROPERTYPUT
//           DispatchEntry<&CModel::OnProgress>(3),
//       };
//       return entries;
//   }
//
// A get and a put may share a DISPID (and a name); Invoke takes the first
// entry of the DISPID whose kind is among the caller's flags (callers may
// pass DISPATCH_METHOD | DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND when
// none is. Methods and gets take no named arguments (DISP_E_NONAMEDARGS).
// A put's value is its last parameter and must come as the one named
// argument DISPID_PROPERTYPUT (rgvarg[0]); without it, or with another
// name, DISP_E_PARAMNOTFOUND. A get returns a value; a put returns void and
// leaves the result variant alone.
//
// Parameter types: BSTR (VT_BSTR, borrowed for the call), int32_t (VT_I4),
// uint32_t, int16_t, uint8_t, int64_t, uint64_t, float (VT_R4), double
// (VT_R8), bool (VT_BOOL), pointers to interfaces (IUnknown*, IDispatch* or
// any other I*: from VT_UNKNOWN or VT_DISPATCH, queried for I, borrowed for
// the call; DISP_E_TYPEMISMATCH when the object lacks I; empty is null),
// VARIANT* (the argument as it came), SAFEARRAY* (any VT_ARRAY), SAFEARRAY**
// (VT_BYREF | VT_ARRAY) and pointers to the scalar types (VT_BYREF | type,
// exact). A by-value argument of another scalar type is converted as
// VariantChangeType does; a conversion that fails gives DISP_E_TYPEMISMATCH
// (or DISP_E_OVERFLOW) with the argument's index. The result: void, or a
// scalar or BSTR written into the result variant.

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
    WORD kind;           // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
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

// Interface parameters: the object is asked for I (never cast), so a
// VT_UNKNOWN or VT_DISPATCH holding another interface reaches the member
// only through the one it asked for, or gives DISP_E_TYPEMISMATCH. The
// queried reference lives in `converted` and is released after the call.
template <class I>
requires std::is_base_of_v<IUnknown, I>
struct SArg<I*>
{
    static constexpr VARTYPE vt = std::is_same_v<I, IDispatch> ? VT_DISPATCH : VT_UNKNOWN;

    static HRESULT Get(VARIANT& argument, VARIANT& converted, I*& out)
    {
        out = nullptr;
        const VARIANT* source = argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
        if (source == nullptr)
        {
            return DISP_E_TYPEMISMATCH;
        }
        if (source->vt == VT_EMPTY || source->vt == VT_NULL)
        {
            return S_OK;
        }
        if (source->vt != VT_UNKNOWN && source->vt != VT_DISPATCH)
        {
            return DISP_E_TYPEMISMATCH;
        }
        if (source->punkVal == nullptr)
        {
            return S_OK;
        }
        if constexpr (std::is_same_v<I, IUnknown>)
        {
            // Every interface is an IUnknown.
            out = source->punkVal;
            return S_OK;
        }
        else
        {
            if constexpr (std::is_same_v<I, IDispatch>)
            {
                if (source->vt == VT_DISPATCH)
                {
                    out = source->pdispVal;
                    return S_OK;
                }
            }
            I* queried = nullptr;
            if (FAILED(source->punkVal->QueryInterface(I::Iid, reinterpret_cast<void**>(&queried))) ||
                queried == nullptr)
            {
                return DISP_E_TYPEMISMATCH;
            }
            converted.vt = VT_UNKNOWN;
            converted.punkVal = queried;
            out = queried;
            return S_OK;
        }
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

    template <auto Method, class T, WORD Kind>
    static HRESULT Invoke(T* self, DISPPARAMS* params, VARIANT* result, UINT* argumentError)
    {
        static_assert(Kind != DISPATCH_PROPERTYGET || !std::is_void_v<R>, "a property get returns its value");
        static_assert(Kind != DISPATCH_PROPERTYPUT || (std::is_void_v<R> && sizeof...(A) >= 1),
                      "a property put takes the value as its last parameter and returns void");
        HRESULT hr = CheckNames<Kind>(params, argumentError);
        if (FAILED(hr))
        {
            return hr;
        }
        return Run<Method>(self, params, result, argumentError, std::index_sequence_for<A...>{});
    }

    template <WORD Kind> static HRESULT CheckNames(const DISPPARAMS* params, UINT* argumentError)
    {
        UINT named = params == nullptr ? 0u : params->cNamedArgs;
        if constexpr (Kind == DISPATCH_PROPERTYPUT)
        {
            if (named > 1)
            {
                return DISP_E_NONAMEDARGS;
            }
            if (named == 0 || params->rgdispidNamedArgs == nullptr ||
                params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            {
                if (named == 1 && argumentError != nullptr)
                {
                    *argumentError = 0;
                }
                return DISP_E_PARAMNOTFOUND;
            }
            return S_OK;
        }
        else
        {
            static_cast<void>(argumentError);
            return named != 0 ? DISP_E_NONAMEDARGS : S_OK;
        }
    }

    // Checks the count, converts the arguments and calls; named arguments
    // have been checked (a put's value, named DISPID_PROPERTYPUT, is
    // rgvarg[0], the place of the last parameter).
    template <auto Method, class T, std::size_t... I>
    static HRESULT Run(T* self, DISPPARAMS* params, VARIANT* result, UINT* argumentError,
                       std::index_sequence<I...>)
    {
        constexpr UINT count = sizeof...(A);
        static_cast<void>(argumentError);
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

template <auto Method, class T, WORD Kind>
constexpr CDispatchEntry<T> MakeEntry(DISPID dispid, const OLECHAR* name)
{
    using TMember = SMember<decltype(Method)>;
    return CDispatchEntry<T>{dispid, Kind, name, &TMember::template Invoke<Method, T, Kind>,
                             &kFuncInfo<Method>};
}
} // namespace DispatchDetail

// The entry for member function `Method` of T (by default the class that
// declares it), called with DISPATCH_METHOD.
template <auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CDispatchEntry<T> DispatchEntry(DISPID dispid, const OLECHAR* name = nullptr)
{
    return DispatchDetail::MakeEntry<Method, T, DISPATCH_METHOD>(dispid, name);
}

// A property's get (DISPATCH_PROPERTYGET): `Method` returns the value; any
// parameters are the property's indices.
template <auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CDispatchEntry<T> DispatchPropertyGet(DISPID dispid, const OLECHAR* name = nullptr)
{
    return DispatchDetail::MakeEntry<Method, T, DISPATCH_PROPERTYGET>(dispid, name);
}

// A property's put (DISPATCH_PROPERTYPUT): `Method` takes the indices, if
// any, then the value, and returns void.
template <auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CDispatchEntry<T> DispatchPropertyPut(DISPID dispid, const OLECHAR* name = nullptr)
{
    return DispatchDetail::MakeEntry<Method, T, DISPATCH_PROPERTYPUT>(dispid, name);
}

template <UINT SinkId, auto Method, class T = typename DispatchDetail::SMember<decltype(Method)>::Class>
constexpr CSinkEntry<T> SinkEntry(DISPID dispid)
{
    return CSinkEntry<T>{SinkId, DispatchEntry<Method, T>(dispid)};
}

// IDispatch::Invoke over a table: DISP_E_UNKNOWNINTERFACE unless iid is
// IID_NULL; the first entry of `dispid` whose kind is in `flags`;
// DISP_E_MEMBERNOTFOUND when the DISPID is listed but not for those flags,
// `notFound` when it is not listed at all.
template <class T>
HRESULT InvokeDispatchTable(T* self, std::span<const CDispatchEntry<T>> table, DISPID dispid, REFIID iid,
                            WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argumentError,
                            HRESULT notFound)
{
    if (!(iid == IID_NULL))
    {
        return DISP_E_UNKNOWNINTERFACE;
    }
    bool listed = false;
    for (const CDispatchEntry<T>& entry : table)
    {
        if (entry.dispid == dispid)
        {
            if ((entry.kind & flags) != 0)
            {
                return entry.invoke(self, params, result, argumentError);
            }
            listed = true;
        }
    }
    return listed ? DISP_E_MEMBERNOTFOUND : notFound;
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
