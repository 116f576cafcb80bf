#include "components/vxmodel/CCurves.h"

CCurves::CCurves() : IElementCollectionImpl(u"CCurves")
{
}

CCurves::~CCurves() = default;

HRESULT CCurves::FinalConstruct()
{
    CMethodTrace trace(this, u"CCurves::FinalConstruct");
    return S_OK;
}

void CCurves::FinalRelease()
{
    CMethodTrace trace(this, u"CCurves::FinalRelease");
}

HRESULT CCurves::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CCurves::_doRemove(ICurve* item)
{
    CMethodTrace trace(this, u"CCurves::_doRemove");
    return CStoreMethod::Run([&]() -> HRESULT { return RemoveStorage(item); });
}
