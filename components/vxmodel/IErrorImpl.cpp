#include "components/vxmodel/IErrorImpl.h"

#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>
#include <iterator>

namespace
{
struct STranslation
{
    HRESULT system;
    const OLECHAR* storeName;
};

// System and storage failures and the store errors whose descriptions report them.
constexpr STranslation kTranslations[] = {
    {E_UNEXPECTED, u"vxErrorUnexpected"},
    {E_NOTIMPL, u"vxErrorNotImplemented"},
    {E_OUTOFMEMORY, u"vxErrorOutOfMemory"},
    {E_INVALIDARG, u"vxErrorInvalidArgument"},
    {E_NOINTERFACE, u"vxErrorNoInterface"},
    {E_POINTER, u"vxErrorInvalidPointer"},
    {E_HANDLE, u"vxErrorInvalidHandle"},
    {E_ABORT, u"vxErrorOperationAborted"},
    {E_FAIL, u"vxErrorUnspecified"},
    {E_ACCESSDENIED, u"vxErrorAccessDenied"},
    {E_PENDING, u"vxErrorPending"},
    {STG_E_ACCESSDENIED, u"vxErrorAccessDenied"},
    {STG_E_FILENOTFOUND, u"vxErrorFileNotFound"},
    {STG_E_FILEALREADYEXISTS, u"vxErrorFileAlreadyExists"},
    {STG_E_INSUFFICIENTMEMORY, u"vxErrorOutOfMemory"},
    {STG_E_INVALIDNAME, u"vxErrorInvalidName"},
    {STG_E_INVALIDPOINTER, u"vxErrorInvalidPointer"},
    {STG_E_INVALIDPARAMETER, u"vxErrorInvalidArgument"},
    {STG_E_REVERTED, u"vxErrorReverted"},
    {STG_E_TOOMANYOPENFILES, u"vxErrorTooManyOpenFiles"},
};
} // namespace

HRESULT LookupDescription(const OLECHAR* name, BSTR* description)
{
    if (description == nullptr)
    {
        return E_POINTER;
    }
    *description = nullptr;
    std::u16string_view text =
        VXErrorDescription(name != nullptr ? std::u16string_view(name) : std::u16string_view());
    if (text.empty())
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *description = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *description != nullptr ? S_OK : E_OUTOFMEMORY;
}

const OLECHAR* TranslatedErrorName(HRESULT hr)
{
    if (!FAILED(hr))
    {
        return nullptr;
    }
    const auto* found = std::find_if(std::begin(kTranslations), std::end(kTranslations),
                                     [hr](const STranslation& t) { return t.system == hr; });
    return found != std::end(kTranslations) ? found->storeName : nullptr;
}
