#include "components/vxmodel/Model.h"

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/FamilyChildren.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"

#include <string_view>
#include <type_traits>

// Element lookup by GUID. The store keeps no index: every lookup walks the open model's tree from the
// root family in the order the elements were added, and the first element whose GUID text equals the
// asked text exactly (case and braces included) is the one found.

namespace
{
std::u16string_view View(BSTR text)
{
    return text != nullptr ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// The texts of one kind of lookup: scope, pointer line, request line, result line and the search's
// pointer line.
enum ELookupText
{
    kScope,
    kPointerLine,
    kRequest,
    kResult,
    kSearchPointerLine,
};
using LookupTexts = const OLECHAR* const[5];
constexpr LookupTexts kFamilyTexts = {u"CModel::get_Family [guid = \"%s\"]", u"CModel::get_Family (ppFamily)",
                                      u"Get family \"%s\".", u"IFamily = {%x}.",
                                      u"CModel::FindFamily (pSearchFamily)"};
constexpr LookupTexts kScanTexts = {u"CModel::get_Scan [guid = \"%s\"]", u"CModel::get_Scan (ppScan)",
                                    u"Get scan \"%s\".", u"IScan = {%x}.",
                                    u"CModel::FindScan (pSearchFamily)"};
constexpr LookupTexts kCurveTexts = {u"CModel::get_Curve [guid = \"%s\"]", u"CModel::get_Curve (ppCurve)",
                                     u"Get curve \"%s\".", u"ICurve = {%x}.",
                                     u"CModel::FindCurve (pSearchFamily)"};
constexpr LookupTexts kSurfaceTexts = {u"CModel::get_Surface [guid = \"%s\"]",
                                       u"CModel::get_Surface (ppSurface)", u"Get surface \"%s\".",
                                       u"ISurface = {%x}.", u"CModel::FindSurface (pSearchFamily)"};

// S_OK when the element's GUID equals `text`, S_FALSE when not, or the failure of asking it.
template <class I> HRESULT MatchesGuid(I* element, BSTR text)
{
    CComBSTR guid;
    HRESULT hr = element->get_GUID(&guid);
    if (FAILED(hr))
    {
        return hr;
    }
    return View(guid) == View(text) ? S_OK : S_FALSE;
}

// One lookup of this model through its interface; S_FALSE when it hands out nothing.
template <class I> HRESULT Ask(IModel* model, BSTR bstrGUID, HRESULT (IModel::*lookup)(BSTR, I**))
{
    CComPtr<I> element;
    HRESULT hr = (model->*lookup)(bstrGUID, &element);
    return hr == S_OK && !element ? S_FALSE : hr;
}

// The scope texts of the searches by kind.
template <class I> constexpr const OLECHAR* kSearchScope = nullptr;
template <> constexpr const OLECHAR* kSearchScope<IScan> = u"CModel::FindScan [search = {%x}]";
template <> constexpr const OLECHAR* kSearchScope<ICurve> = u"CModel::FindCurve [search = {%x}]";
template <> constexpr const OLECHAR* kSearchScope<ISurface> = u"CModel::FindSurface [search = {%x}]";
} // namespace

CComPtr<IFamily> CModel::OpenRootFamily()
{
    return m_pRootFamily;
}

HRESULT CModel::FindFamily(IFamily* pSearchFamily, BSTR bstrGUID, IFamily** ppFamily)
{
    CMethodTrace trace(
        this, u"%s",
        CMethodTrace::Format(u"CModel::FindFamily [search = {%x}]", static_cast<const void*>(pSearchFamily))
            .c_str());
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pSearchFamily == nullptr || ppFamily == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, kFamilyTexts[kSearchPointerLine]);
            }
            *ppFamily = nullptr;
            HRESULT hr = ForEachChild<IFamily>(pSearchFamily,
                                               [&](IFamily* child) -> HRESULT
                                               {
                                                   HRESULT found = MatchesGuid(child, bstrGUID);
                                                   if (found == S_OK)
                                                   {
                                                       child->AddRef();
                                                       *ppFamily = child;
                                                       return S_OK;
                                                   }
                                                   return FAILED(found)
                                                              ? found
                                                              : FindFamily(child, bstrGUID, ppFamily);
                                               });
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : hr;
        });
}

template <class I>
HRESULT CModel::FindChild(IFamily* pSearchFamily, BSTR bstrGUID, I** ppElement, const OLECHAR* nullLine)
{
    CMethodTrace trace(
        this, u"%s", CMethodTrace::Format(kSearchScope<I>, static_cast<const void*>(pSearchFamily)).c_str());
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pSearchFamily == nullptr || ppElement == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, nullLine);
            }
            *ppElement = nullptr;
            HRESULT hr = ForEachChild<I>(pSearchFamily,
                                         [&](I* item) -> HRESULT
                                         {
                                             HRESULT found = MatchesGuid(item, bstrGUID);
                                             if (found == S_OK)
                                             {
                                                 item->AddRef();
                                                 *ppElement = item;
                                             }
                                             return found;
                                         });
            if (hr == S_FALSE)
            {
                hr = ForEachChild<IFamily>(pSearchFamily, [&](IFamily* child)
                                           { return FindChild(child, bstrGUID, ppElement, nullLine); });
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : hr;
        });
}

HRESULT CModel::FindScan(IFamily* pSearchFamily, BSTR bstrGUID, IScan** ppScan)
{
    return FindChild(pSearchFamily, bstrGUID, ppScan, kScanTexts[kSearchPointerLine]);
}

HRESULT CModel::FindCurve(IFamily* pSearchFamily, BSTR bstrGUID, ICurve** ppCurve)
{
    return FindChild(pSearchFamily, bstrGUID, ppCurve, kCurveTexts[kSearchPointerLine]);
}

HRESULT CModel::FindSurface(IFamily* pSearchFamily, BSTR bstrGUID, ISurface** ppSurface)
{
    return FindChild(pSearchFamily, bstrGUID, ppSurface, kSurfaceTexts[kSearchPointerLine]);
}

template <class I, class Search>
HRESULT CModel::LookUp(const OLECHAR* const (&texts)[5], BSTR bstrGUID, I** ppElement, bool rootToo,
                       Search search)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, texts[kScope], bstrGUID != nullptr ? bstrGUID : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppElement == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, texts[kPointerLine]);
            }
            trace.LogResult(texts[kRequest], bstrGUID != nullptr ? bstrGUID : u"", 2);
            *ppElement = nullptr;
            if (bstrGUID == nullptr)
            {
                return S_FALSE;
            }
            CComPtr<IFamily> root = OpenRootFamily();
            if (!root)
            {
                return CStoreMethod::InvalidPointer(trace, texts[kSearchPointerLine]);
            }
            if constexpr (std::is_same_v<I, IFamily>)
            {
                if (rootToo)
                {
                    HRESULT hr = MatchesGuid(root.Get(), bstrGUID);
                    if (FAILED(hr))
                    {
                        return CStoreMethod::Fail(*this, hr);
                    }
                    if (hr == S_OK)
                    {
                        *ppElement = root.Detach();
                        trace.LogResult(texts[kResult], static_cast<const void*>(*ppElement), 2);
                        return S_OK;
                    }
                }
            }
            HRESULT hr = search(root.Get(), bstrGUID, ppElement);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (hr != S_OK)
            {
                trace.WriteLine(u"Not found.", 2);
                return S_FALSE;
            }
            trace.LogResult(texts[kResult], static_cast<const void*>(*ppElement), 2);
            return S_OK;
        });
}

HRESULT CModel::get_Family(BSTR bstrGUID, IFamily** ppFamily)
{
    return LookUp(kFamilyTexts, bstrGUID, ppFamily, true,
                  [this](IFamily* root, BSTR text, IFamily** out) { return FindFamily(root, text, out); });
}

HRESULT CModel::get_Scan(BSTR bstrGUID, IScan** ppScan)
{
    return LookUp(kScanTexts, bstrGUID, ppScan, false,
                  [this](IFamily* root, BSTR text, IScan** out) { return FindScan(root, text, out); });
}

HRESULT CModel::get_Curve(BSTR bstrGUID, ICurve** ppCurve)
{
    return LookUp(kCurveTexts, bstrGUID, ppCurve, false,
                  [this](IFamily* root, BSTR text, ICurve** out) { return FindCurve(root, text, out); });
}

HRESULT CModel::get_Surface(BSTR bstrGUID, ISurface** ppSurface)
{
    return LookUp(kSurfaceTexts, bstrGUID, ppSurface, false,
                  [this](IFamily* root, BSTR text, ISurface** out) { return FindSurface(root, text, out); });
}

HRESULT CModel::get_ElementType(BSTR bstrGUID, eVXElementType* pType)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_ElementType [guid = \"%s\"]",
                       bstrGUID != nullptr ? bstrGUID : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pType == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_ElementType (pType)");
            }
            trace.LogResult(u"Get type \"%s\".", bstrGUID != nullptr ? bstrGUID : u"", 2);
            *pType = vxUnknownElementType;
            // Each kind through the interface, so that each runs its own gate, lines and search.
            IModel* self = this;
            struct SKind
            {
                eVXElementType type;
                HRESULT (*ask)(IModel*, BSTR);
            };
            const SKind kinds[] = {
                {vxFamily, [](IModel* m, BSTR g) { return Ask<IFamily>(m, g, &IModel::get_Family); }},
                {vxScan, [](IModel* m, BSTR g) { return Ask<IScan>(m, g, &IModel::get_Scan); }},
                {vxCurve, [](IModel* m, BSTR g) { return Ask<ICurve>(m, g, &IModel::get_Curve); }},
                {vxSurface, [](IModel* m, BSTR g) { return Ask<ISurface>(m, g, &IModel::get_Surface); }},
            };
            for (const SKind& kind : kinds)
            {
                const HRESULT hr = kind.ask(self, bstrGUID);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (hr == S_OK)
                {
                    *pType = kind.type;
                    trace.LogResult(u"Type = %d.", static_cast<int>(kind.type), 2);
                    return S_OK;
                }
            }
            trace.WriteLine(u"Unidentified type.", 2);
            return S_FALSE;
        });
}
