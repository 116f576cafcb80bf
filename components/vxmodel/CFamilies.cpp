#include "components/vxmodel/CFamilies.h"

CFamilies::CFamilies() : IElementCollectionImpl(u"CFamilies")
{
}

CFamilies::~CFamilies() = default;

HRESULT CFamilies::FinalConstruct()
{
    CMethodTrace trace(this, u"CFamilies::FinalConstruct");
    return S_OK;
}

void CFamilies::FinalRelease()
{
    CMethodTrace trace(this, u"CFamilies::FinalRelease");
}

HRESULT CFamilies::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CFamilies::_doRemove(IFamily* item)
{
    CMethodTrace trace(this, u"CFamilies::_doRemove");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const HRESULT hr = ForgetInParent(item, false);
            return FAILED(hr) ? hr : RemoveStorage(item);
        });
}
