#include "components/vxmodel/CScan.h"

#include "components/vxmodel/ElementMethods.h"

#include <new>

namespace
{
// A copy of `text` into `*pbstr`; vxErrorOutOfMemory when it cannot be made.
HRESULT CopyText(const CComBSTR& text, BSTR* pbstr)
{
    return CStoreMethod::Allocate(
        [&]
        {
            const std::u16string_view view = text.View();
            *pbstr = SysAllocStringLen(view.data(), static_cast<UINT>(view.size()));
            if (*pbstr == nullptr)
            {
                throw std::bad_alloc();
            }
        });
}
} // namespace

CScan::CScan() : IModelElementImpl(vxScan)
{
    CMethodTrace trace(this, u"CScan::ctor");
}

CScan::~CScan()
{
    CMethodTrace trace(this, u"CScan::~dtor");
}

HRESULT CScan::FinalConstruct()
{
    CMethodTrace trace(this, u"CScan::FinalConstruct");
    return S_OK;
}

void CScan::FinalRelease()
{
    CMethodTrace trace(this, u"CScan::FinalRelease");
}

HRESULT CScan::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CScan::get_RefCount(LONG* pRefCount)
{
    if (pRefCount == nullptr)
    {
        return E_POINTER;
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CScan::Read()
{
    CMethodTrace trace(this, u"CScan::Read");
    return S_OK;
}

HRESULT CScan::Write()
{
    CMethodTrace trace(this, u"CScan::Write");
    return S_OK;
}

HRESULT CScan::get_TextureName(BSTR* pbstrName)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_TextureName");
    if (pbstrName == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_TextureName (pbstrName)");
    }
    return CopyText(m_textureName, pbstrName);
}

HRESULT CScan::put_TextureName(BSTR bstrName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_TextureName");
    return CStoreMethod::Allocate([&] { m_textureName = CComBSTR(bstrName); });
}

HRESULT CScan::get_RawTextureName(BSTR* pbstrName)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_RawTextureName");
    if (pbstrName == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_RawTextureName (pbstrName)");
    }
    return CopyText(m_rawTextureName, pbstrName);
}

HRESULT CScan::put_RawTextureName(BSTR bstrName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_RawTextureName");
    return CStoreMethod::Allocate([&] { m_rawTextureName = CComBSTR(bstrName); });
}

HRESULT CScan::Filter(VXFilterParms*)
{
    CMethodTrace trace(this, u"CScan::Filter");
    return E_NOTIMPL;
}

HRESULT CScan::get_FilterParms(VXFilterParms*)
{
    CMethodTrace trace(this, u"CScan::get_FilterParms");
    return E_NOTIMPL;
}

HRESULT CScan::UpdateEvent(eVXUpdateType event)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    return ElementMethods::UpdateEvent(*this, u"CScan", event, EventsEnabled());
}

HRESULT CScan::LoadTopology(LONG)
{
    CMethodTrace trace(this, u"CScan::LoadTopology");
    return S_OK;
}

HRESULT CScan::UnloadTopology(LONG)
{
    CMethodTrace trace(this, u"CScan::UnloadTopology");
    return S_OK;
}

HRESULT CScan::get_VertexCount(LONG* pnCount)
{
    CMethodTrace trace(this, u"CScan::get_VertexCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_VertexCount (pnCount)");
    }
    *pnCount = 0;
    return S_OK;
}

HRESULT CScan::get_TriangleCount(LONG* pnCount)
{
    CMethodTrace trace(this, u"CScan::get_TriangleCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_TriangleCount (pnCount)");
    }
    *pnCount = 0;
    return S_OK;
}

HRESULT CScan::GetSignature(LONG nValues, LONG* pValues)
{
    return ElementMethods::GetSignature(*this, u"CScan", nValues, pValues);
}
