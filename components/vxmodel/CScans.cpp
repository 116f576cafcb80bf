#include "components/vxmodel/CScans.h"

CScans::CScans() : IElementCollectionImpl(u"CScans")
{
}

CScans::~CScans() = default;

HRESULT CScans::FinalConstruct()
{
    CMethodTrace trace(this, u"CScans::FinalConstruct");
    return S_OK;
}

void CScans::FinalRelease()
{
    CMethodTrace trace(this, u"CScans::FinalRelease");
}

HRESULT CScans::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CScans::_doRemove(IScan* item)
{
    CMethodTrace trace(this, u"CScans::_doRemove");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const HRESULT hr = ForgetInParent(item, true);
            return FAILED(hr) ? hr : RemoveStorage(item);
        });
}
