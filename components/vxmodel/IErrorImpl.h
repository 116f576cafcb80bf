#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

// The description of the store error called `name` ("vxErrorAccessDenied" → "Access denied."), as a
// new BSTR the caller frees. E_POINTER when `description` is null, TYPE_E_ELEMENTNOTFOUND when no
// constant has that name.
HRESULT LookupDescription(const OLECHAR* name, BSTR* description);

// The store error that a system or storage failure code is reported as ("vxErrorAccessDenied" for
// STG_E_ACCESSDENIED), or null for a code that is not translated.
const OLECHAR* TranslatedErrorName(HRESULT hr);

// The store's error reporter over interface I. Each COM class of the store derives from it once for its
// main interface and implements Error as its coclass error setter:
//
//   class CArchiveModel : public CComObjectRoot, public CComCoClass<CArchiveModel, &CLSID_ArchiveModel>,
//                         public IErrorImpl<IArchiveModel>, ...
//   {
//       HRESULT Error(const OLECHAR* description, HRESULT code) override
//       {
//           return CComCoClass::Error(description, GUID_NULL, code);
//       }
//   };
template <class I> class IErrorImpl : public I
{
public:
    // Records the thread's error information (source: the class's ProgID) and returns `code`.
    virtual HRESULT Error(const OLECHAR* description, HRESULT code) = 0;

    // Returns `hr` unchanged; for a known system failure code it first records the description of the
    // matching store error. Store codes and other failures record nothing.
    HRESULT TranslateError(HRESULT hr)
    {
        const OLECHAR* name = TranslatedErrorName(hr);
        return name != nullptr ? SetModelError(name, hr) : hr;
    }

    // For a failure `code`, records the description of the store error called `name` and returns
    // `code`; a code that is not a failure is returned with nothing recorded.
    HRESULT SetModelError(const OLECHAR* name, HRESULT code)
    {
        if (!FAILED(code))
        {
            return code;
        }
        BSTR description = nullptr;
        LookupDescription(name, &description);
        Error(description, code);
        SysFreeString(description);
        return code;
    }

protected:
    ~IErrorImpl() = default;
};
