#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/IUnknown.h"

class ICurve;
class ICurves;
class IFamily;
class ISurface;
class ISurfaces;

// A family's geometry: its curves and surfaces, kept in the family's curve and surface collections. The
// family creates it and hands it the two collections; it holds them and the family without references.
// Adding and removing ask the access gate of the family's model; the other operations ask none.
class ORVELLE_API IGeometry : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("FB9C01BD-4919-42AD-B75C-C240730E6916");

    virtual HRESULT put_Interfaces(IFamily* pFamily, ICurves* pCurves, ISurfaces* pSurfaces) = 0;
    virtual HRESULT get_Curves(ICurves** ppCurves) = 0;
    virtual HRESULT get_Surfaces(ISurfaces** ppSurfaces) = 0;

    virtual HRESULT get_CurveCount(LONG* pnCount) = 0;
    virtual HRESULT get_FindCurve(BSTR bstrKey, LONG* pPos) = 0;
    // S_FALSE and -1 when no curve has the GUID.
    virtual HRESULT get_FindCurveGUID(BSTR bstrGUID, LONG* pPos) = 0;
    virtual HRESULT get_CurveKeyAt(LONG pos, BSTR* pbstrKey) = 0;
    virtual HRESULT RemoveCurve(LONG pos) = 0;
    virtual HRESULT RemoveCurveKey(BSTR bstrKey) = 0;
    virtual HRESULT RemoveAllCurves() = 0;
    virtual HRESULT get_Curve(LONG pos, ICurve** ppCurve) = 0;
    virtual HRESULT get_CurveKey(BSTR bstrKey, ICurve** ppCurve) = 0;
    // Creates the curve, announced by an add update of the family; S_FALSE with the present curve when
    // the key is taken.
    virtual HRESULT get_AddCurve(BSTR bstrKey, ICurve** ppCurve) = 0;

    virtual HRESULT get_SurfaceCount(LONG* pnCount) = 0;
    virtual HRESULT get_FindSurface(BSTR bstrKey, LONG* pPos) = 0;
    virtual HRESULT get_FindSurfaceGUID(BSTR bstrGUID, LONG* pPos) = 0;
    virtual HRESULT get_SurfaceKeyAt(LONG pos, BSTR* pbstrKey) = 0;
    virtual HRESULT RemoveSurface(LONG pos) = 0;
    virtual HRESULT RemoveSurfaceKey(BSTR bstrKey) = 0;
    virtual HRESULT RemoveAllSurfaces() = 0;
    virtual HRESULT get_Surface(LONG pos, ISurface** ppSurface) = 0;
    virtual HRESULT get_SurfaceKey(BSTR bstrKey, ISurface** ppSurface) = 0;
    virtual HRESULT get_AddSurface(BSTR bstrKey, ISurface** ppSurface) = 0;

protected:
    ~IGeometry() = default;
};

inline constexpr CLSID CLSID_Geometry = MakeGuid("8D03F0AC-2258-4445-96EA-C6531C63E66E");
