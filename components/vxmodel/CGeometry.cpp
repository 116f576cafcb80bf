#include "components/vxmodel/CGeometry.h"

#include "components/vxmodel/ElementMethods.h"

#include <string>

namespace
{
// Runs `call` on a collection the geometry holds: vxErrorInvalidPointer, with the method's text and the
// member's name, when the family never handed it over; a failing call translated; its own result
// otherwise.
template <class TCollection, class Call>
HRESULT OnCollection(CGeometry& geometry, CMethodTrace& trace, const char16_t* scope, const char16_t* member,
                     TCollection* collection, Call&& call)
{
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (collection == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace,
                                                    (std::u16string(scope) + u" (" + member + u")").c_str());
            }
            const HRESULT hr = call(collection);
            return FAILED(hr) ? CStoreMethod::Fail(geometry, hr) : hr;
        });
}
} // namespace

CGeometry::CGeometry()
{
    CMethodTrace trace(this, u"CGeometry::ctor");
}

CGeometry::~CGeometry()
{
    CMethodTrace trace(this, u"CGeometry::~dtor");
}

HRESULT CGeometry::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CGeometry::put_Interfaces(IFamily* pFamily, ICurves* pCurves, ISurfaces* pSurfaces)
{
    CMethodTrace trace(this, u"CGeometry::put_Interfaces");
    m_pFamily = pFamily;
    m_pCurves = pCurves;
    m_pSurfaces = pSurfaces;
    return S_OK;
}

bool CGeometry::Refused() const
{
    if (m_pFamily == nullptr)
    {
        return false;
    }
    CComPtr<IModel> model;
    m_pFamily->get_Model(&model);
    return CStoreMethod::Refused(model, kVXAccessFull);
}

HRESULT CGeometry::get_Curves(ICurves** ppCurves)
{
    CMethodTrace trace(this, u"CGeometry::get_Curves");
    if (ppCurves == nullptr)
    {
        return CStoreMethod::Fail(*this, E_POINTER);
    }
    *ppCurves = m_pCurves;
    if (*ppCurves != nullptr)
    {
        (*ppCurves)->AddRef();
    }
    return S_OK;
}

HRESULT CGeometry::get_CurveCount(LONG* pnCount)
{
    const char16_t* scope = u"CGeometry::get_CurveCount";
    CMethodTrace trace(this, scope);
    return OnCollection(*this, trace, scope, u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->get_Count(pnCount); });
}

HRESULT CGeometry::get_FindCurve(BSTR bstrKey, LONG* pPos)
{
    const char16_t* scope = u"CGeometry::get_FindCurve [key = \"%s\"]";
    CMethodTrace trace(this, scope, bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::get_FindCurve", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->get_Find(bstrKey, pPos); });
}

HRESULT CGeometry::get_FindCurveGUID(BSTR bstrGUID, LONG* pPos)
{
    CMethodTrace trace(this, u"CGeometry::get_FindCurveGUID [guid = \"%s\"]",
                       bstrGUID != nullptr ? bstrGUID : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            return ElementMethods::FindByGUID(*this, trace, u"CGeometry::get_FindCurveGUID (pPos)", m_pCurves,
                                              bstrGUID, pPos);
        });
}

HRESULT CGeometry::get_CurveKeyAt(LONG pos, BSTR* pbstrKey)
{
    const char16_t* scope = u"CGeometry::get_CurveKeyAt [pos = %d]";
    CMethodTrace trace(this, scope, static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::get_CurveKeyAt", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->get_KeyAt(pos, pbstrKey); });
}

HRESULT CGeometry::RemoveCurve(LONG pos)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveCurve [pos = %d]", static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::RemoveCurve", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->Remove(pos); });
}

HRESULT CGeometry::RemoveCurveKey(BSTR bstrKey)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveCurveKey [key = \"%s\"]", bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::RemoveCurveKey", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->RemoveKey(bstrKey); });
}

HRESULT CGeometry::RemoveAllCurves()
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveAllCurves");
    return OnCollection(*this, trace, u"CGeometry::RemoveAllCurves", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->RemoveAll(); });
}

HRESULT CGeometry::get_Curve(LONG pos, ICurve** ppCurve)
{
    CMethodTrace trace(this, u"CGeometry::get_Curve [pos = %d]", static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::get_Curve", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->get_Item(pos, ppCurve); });
}

HRESULT CGeometry::get_CurveKey(BSTR bstrKey, ICurve** ppCurve)
{
    CMethodTrace trace(this, u"CGeometry::get_CurveKey [key = \"%s\"]", bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::get_CurveKey", u"m_pCurves", m_pCurves,
                        [&](ICurves* c) { return c->get_ItemKey(bstrKey, ppCurve); });
}

HRESULT CGeometry::get_AddCurve(BSTR bstrKey, ICurve** ppCurve)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::get_AddCurve [key = \"%s\"]", bstrKey != nullptr ? bstrKey : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        { return ElementMethods::AddChild(*this, m_pFamily, m_pCurves, bstrKey, ppCurve, u'C'); });
}

HRESULT CGeometry::get_Surfaces(ISurfaces** ppSurfaces)
{
    CMethodTrace trace(this, u"CGeometry::get_Surfaces");
    if (ppSurfaces == nullptr)
    {
        return CStoreMethod::Fail(*this, E_POINTER);
    }
    *ppSurfaces = m_pSurfaces;
    if (*ppSurfaces != nullptr)
    {
        (*ppSurfaces)->AddRef();
    }
    return S_OK;
}

HRESULT CGeometry::get_SurfaceCount(LONG* pnCount)
{
    const char16_t* scope = u"CGeometry::get_SurfaceCount";
    CMethodTrace trace(this, scope);
    return OnCollection(*this, trace, scope, u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->get_Count(pnCount); });
}

HRESULT CGeometry::get_FindSurface(BSTR bstrKey, LONG* pPos)
{
    const char16_t* scope = u"CGeometry::get_FindSurface [key = \"%s\"]";
    CMethodTrace trace(this, scope, bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::get_FindSurface", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->get_Find(bstrKey, pPos); });
}

HRESULT CGeometry::get_FindSurfaceGUID(BSTR bstrGUID, LONG* pPos)
{
    CMethodTrace trace(this, u"CGeometry::get_FindSurfaceGUID [guid = \"%s\"]",
                       bstrGUID != nullptr ? bstrGUID : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            return ElementMethods::FindByGUID(*this, trace, u"CGeometry::get_FindSurfaceGUID (pPos)",
                                              m_pSurfaces, bstrGUID, pPos);
        });
}

HRESULT CGeometry::get_SurfaceKeyAt(LONG pos, BSTR* pbstrKey)
{
    const char16_t* scope = u"CGeometry::get_SurfaceKeyAt [pos = %d]";
    CMethodTrace trace(this, scope, static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::get_SurfaceKeyAt", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->get_KeyAt(pos, pbstrKey); });
}

HRESULT CGeometry::RemoveSurface(LONG pos)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveSurface [pos = %d]", static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::RemoveSurface", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->Remove(pos); });
}

HRESULT CGeometry::RemoveSurfaceKey(BSTR bstrKey)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveSurfaceKey [key = \"%s\"]",
                       bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::RemoveSurfaceKey", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->RemoveKey(bstrKey); });
}

HRESULT CGeometry::RemoveAllSurfaces()
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::RemoveAllSurfaces");
    return OnCollection(*this, trace, u"CGeometry::RemoveAllSurfaces", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->RemoveAll(); });
}

HRESULT CGeometry::get_Surface(LONG pos, ISurface** ppSurface)
{
    CMethodTrace trace(this, u"CGeometry::get_Surface [pos = %d]", static_cast<int>(pos));
    return OnCollection(*this, trace, u"CGeometry::get_Surface", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->get_Item(pos, ppSurface); });
}

HRESULT CGeometry::get_SurfaceKey(BSTR bstrKey, ISurface** ppSurface)
{
    CMethodTrace trace(this, u"CGeometry::get_SurfaceKey [key = \"%s\"]", bstrKey != nullptr ? bstrKey : u"");
    return OnCollection(*this, trace, u"CGeometry::get_SurfaceKey", u"m_pSurfaces", m_pSurfaces,
                        [&](ISurfaces* c) { return c->get_ItemKey(bstrKey, ppSurface); });
}

HRESULT CGeometry::get_AddSurface(BSTR bstrKey, ISurface** ppSurface)
{
    if (Refused())
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CGeometry::get_AddSurface [key = \"%s\"]", bstrKey != nullptr ? bstrKey : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        { return ElementMethods::AddChild(*this, m_pFamily, m_pSurfaces, bstrKey, ppSurface, u'M'); });
}
