#include "components/vxmodel/CSurfaces.h"

CSurfaces::CSurfaces() : IElementCollectionImpl(u"CSurfaces")
{
}

CSurfaces::~CSurfaces() = default;

HRESULT CSurfaces::FinalConstruct()
{
    CMethodTrace trace(this, u"CSurfaces::FinalConstruct");
    return S_OK;
}

void CSurfaces::FinalRelease()
{
    CMethodTrace trace(this, u"CSurfaces::FinalRelease");
}

HRESULT CSurfaces::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CSurfaces::_doRemove(ISurface* item)
{
    CMethodTrace trace(this, u"CSurfaces::_doRemove");
    return CStoreMethod::Run([&]() -> HRESULT { return RemoveStorage(item); });
}
