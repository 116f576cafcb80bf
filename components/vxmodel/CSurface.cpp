#include "components/vxmodel/CSurface.h"

#include "components/vxmodel/ElementMethods.h"

CSurface::CSurface() : IModelElementImpl(vxSurface)
{
    CMethodTrace trace(this, u"CSurface::ctor");
}

CSurface::~CSurface()
{
    CMethodTrace trace(this, u"CSurface::~dtor");
}

HRESULT CSurface::FinalConstruct()
{
    CMethodTrace trace(this, u"CSurface::FinalConstruct");
    return S_OK;
}

void CSurface::FinalRelease()
{
    CMethodTrace trace(this, u"CSurface::FinalRelease");
}

HRESULT CSurface::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CSurface::get_RefCount(LONG* pRefCount)
{
    if (pRefCount == nullptr)
    {
        return E_POINTER;
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CSurface::Dump()
{
    CMethodTrace trace(this, u"CSurface::Dump");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComBSTR name;
            const HRESULT hr = get_Name(&name);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CSurface::Read()
{
    CMethodTrace trace(this, u"CSurface::Read");
    return S_OK;
}

HRESULT CSurface::Write()
{
    CMethodTrace trace(this, u"CSurface::Write");
    return S_OK;
}

HRESULT CSurface::GetSignature(LONG nValues, LONG* pValues)
{
    return ElementMethods::GetSignature(*this, u"CSurface", nValues, pValues);
}

HRESULT CSurface::UpdateEvent(eVXUpdateType event)
{
    return ElementMethods::UpdateEventThroughParent(*this, u"CSurface", event);
}
