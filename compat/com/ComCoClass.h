#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComMap.h"
#include "compat/com/ComObject.h"
#include "compat/com/ComObjectRoot.h"

#include <string_view>

// The class-level part of a creatable class: its CLSID, whether it can be
// aggregated, typed creation and its error reporter. Give the CLSID as an
// `inline constexpr` variable so that every source file names the same one.
template <class T, const CLSID* pclsid> class CComCoClass
{
public:
    static constexpr const CLSID* ClsidPointer = pclsid;
    static constexpr bool Aggregatable = true;

    static const CLSID& GetObjectCLSID() { return *pclsid; }

    // Records the thread's error information for a failure of this class
    // (source: the class's ProgID) and returns `hr`.
    static HRESULT Error(LPCOLESTR description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        return ReportError(*pclsid, description, iid, hr);
    }
    static HRESULT Error(std::string_view description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        std::u16string text = Utf8ToUtf16(description);
        return ReportError(*pclsid, text.c_str(), iid, hr);
    }

    template <class Q> static HRESULT CreateInstance(IUnknown* outer, Q** object)
    {
        return CComCreator<T>::CreateInstance(outer, Q::Iid, reinterpret_cast<void**>(object));
    }
    template <class Q> static HRESULT CreateInstance(Q** object)
    {
        return CComCreator<T>::CreateInstance(nullptr, Q::Iid, reinterpret_cast<void**>(object));
    }
};
