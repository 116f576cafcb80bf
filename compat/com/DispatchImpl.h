#pragma once

#include "compat/com/DispatchTable.h"
#include "compat/com/IDispatch.h"

// IDispatch (or a dual interface I derived from it) answered from T's
// dispatch table, `static std::span<const CDispatchEntry<T>> DispatchMap()`.
// There is no type information; an unknown DISPID, or one called with flags
// that none of its entries has (a method as a put, a read-only property
// put), gives DISP_E_MEMBERNOTFOUND.
template <class T, class I = IDispatch> class IDispatchImpl : public I
{
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr)
        {
            *info = nullptr;
        }
        return E_NOTIMPL;
    }

    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return DispatchTableNames<T>(T::DispatchMap(), iid, names, count, ids);
    }

    HRESULT Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT* argumentError) override
    {
        return InvokeDispatchTable<T>(static_cast<T*>(this), T::DispatchMap(), member, iid, flags, params,
                                      result, argumentError, DISP_E_MEMBERNOTFOUND);
    }
};
