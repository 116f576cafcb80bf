#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CScanTexture.h"
#include "components/vxmodel/IModelElementImpl.h"
#include "components/vxmodel/IScan.h"

// The scan element as far as the store needs it: the element base with the scan's own update events,
// its texture record ("Texture": the names of its texture files) and its parameter record ("Parms":
// the depth and filter settings it was processed with). The scan's depth grid, mesh and processing
// come with the scan element: until then a scan holds no mesh (its counts are 0, loading and
// unloading it does nothing) and filtering answers E_NOTIMPL.
class CScan : public CComObjectRoot,
              public CComCoClass<CScan, &CLSID_Scan>,
              public ISupportErrorInfoImpl<&IScan::Iid>,
              public IConnectionPointContainerImpl<CScan>,
              public IModelElementImpl<IErrorImpl<IScan>>
{
public:
    using ComMap =
        CComMap<ComEntry<IUnknown, IScan>, ComEntry<IVXUnknown, IScan>, ComEntry<IModelElement, IScan>,
                ComEntry<IScan>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;

    CScan();
    CScan(const CScan&) = delete;
    CScan& operator=(const CScan&) = delete;
    ~CScan();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;
    HRESULT get_RefCount(LONG* pRefCount) override;
    HRESULT Read() override;
    HRESULT Write() override;

    HRESULT get_TextureName(BSTR* pbstrName) override;
    HRESULT put_TextureName(BSTR bstrName) override;
    HRESULT get_RawTextureName(BSTR* pbstrName) override;
    HRESULT put_RawTextureName(BSTR bstrName) override;
    HRESULT Filter(VXFilterParms* pParms) override;
    HRESULT get_FilterParms(VXFilterParms* pParms) override;
    HRESULT UpdateEvent(eVXUpdateType event) override;
    HRESULT LoadTopology(LONG bLUT) override;
    HRESULT UnloadTopology(LONG bWrite) override;
    HRESULT get_VertexCount(LONG* pnCount) override;
    HRESULT get_TriangleCount(LONG* pnCount) override;
    HRESULT GetSignature(LONG nValues, LONG* pValues) override;

private:
    // Sets one of the texture names (cut to 259 characters), announced by `event`, and writes "Texture".
    HRESULT PutName(std::u16string CScanTexture::*name, BSTR bstrName, eVXUpdateType event);
    HRESULT GetName(const std::u16string& name, CMethodTrace& trace, const char16_t* text, BSTR* pbstrName);

    CScanTexture m_texture;
    CScanParms m_parms;
};
