#include "components/vxmodel/CCurve.h"

#include "components/vxmodel/ElementMethods.h"

CCurve::CCurve() : IModelElementImpl(vxCurve)
{
    CMethodTrace trace(this, u"CCurve::ctor");
}

CCurve::~CCurve()
{
    CMethodTrace trace(this, u"CCurve::~dtor");
}

HRESULT CCurve::FinalConstruct()
{
    CMethodTrace trace(this, u"CCurve::FinalConstruct");
    return S_OK;
}

void CCurve::FinalRelease()
{
    CMethodTrace trace(this, u"CCurve::FinalRelease");
}

HRESULT CCurve::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CCurve::get_RefCount(LONG* pRefCount)
{
    if (pRefCount == nullptr)
    {
        return E_POINTER;
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CCurve::Dump()
{
    CMethodTrace trace(this, u"CCurve::Dump");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComBSTR name;
            const HRESULT hr = get_Name(&name);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CCurve::Read()
{
    CMethodTrace trace(this, u"CCurve::Read");
    return S_OK;
}

HRESULT CCurve::Write()
{
    CMethodTrace trace(this, u"CCurve::Write");
    return S_OK;
}

HRESULT CCurve::GetSignature(LONG nValues, LONG* pValues)
{
    return ElementMethods::GetSignature(*this, u"CCurve", nValues, pValues);
}

HRESULT CCurve::UpdateEvent(eVXUpdateType event)
{
    return ElementMethods::UpdateEventThroughParent(*this, u"CCurve", event);
}
