#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/ICurves.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/IGeometry.h"
#include "components/vxmodel/ISurfaces.h"

// A family's geometry: the curve and surface operations over the family's two collections, which the
// family hands it when it is made. It holds the family and the collections without references (the
// family owns all three and outlives them). Made only by its family; not registered, not aggregatable.
class CGeometry : public CComObjectRoot,
                  public CComCoClass<CGeometry, &CLSID_Geometry>,
                  public ISupportErrorInfoImpl<&IGeometry::Iid>,
                  public IConnectionPointContainerImpl<CGeometry>,
                  public IErrorImpl<IGeometry>
{
public:
    using ComMap =
        CComMap<ComEntry<IGeometry>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;
    static constexpr bool Aggregatable = false;

    CGeometry();
    CGeometry(const CGeometry&) = delete;
    CGeometry& operator=(const CGeometry&) = delete;
    ~CGeometry();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT put_Interfaces(IFamily* pFamily, ICurves* pCurves, ISurfaces* pSurfaces) override;
    HRESULT get_Curves(ICurves** ppCurves) override;
    HRESULT get_Surfaces(ISurfaces** ppSurfaces) override;

    HRESULT get_CurveCount(LONG* pnCount) override;
    HRESULT get_FindCurve(BSTR bstrKey, LONG* pPos) override;
    HRESULT get_FindCurveGUID(BSTR bstrGUID, LONG* pPos) override;
    HRESULT get_CurveKeyAt(LONG pos, BSTR* pbstrKey) override;
    HRESULT RemoveCurve(LONG pos) override;
    HRESULT RemoveCurveKey(BSTR bstrKey) override;
    HRESULT RemoveAllCurves() override;
    HRESULT get_Curve(LONG pos, ICurve** ppCurve) override;
    HRESULT get_CurveKey(BSTR bstrKey, ICurve** ppCurve) override;
    HRESULT get_AddCurve(BSTR bstrKey, ICurve** ppCurve) override;

    HRESULT get_SurfaceCount(LONG* pnCount) override;
    HRESULT get_FindSurface(BSTR bstrKey, LONG* pPos) override;
    HRESULT get_FindSurfaceGUID(BSTR bstrGUID, LONG* pPos) override;
    HRESULT get_SurfaceKeyAt(LONG pos, BSTR* pbstrKey) override;
    HRESULT RemoveSurface(LONG pos) override;
    HRESULT RemoveSurfaceKey(BSTR bstrKey) override;
    HRESULT RemoveAllSurfaces() override;
    HRESULT get_Surface(LONG pos, ISurface** ppSurface) override;
    HRESULT get_SurfaceKey(BSTR bstrKey, ISurface** ppSurface) override;
    HRESULT get_AddSurface(BSTR bstrKey, ISurface** ppSurface) override;

private:
    // The changing operations' access gate, asked of the family's model; never refused without one.
    bool Refused() const;

    IFamily* m_pFamily = nullptr;
    ICurves* m_pCurves = nullptr;
    ISurfaces* m_pSurfaces = nullptr;
};
