#include "components/vxmodel/CFamily.h"

#include "compat/com/ComBstr.h"
#include "components/vxmodel/CCurves.h"
#include "components/vxmodel/CFamilies.h"
#include "components/vxmodel/CGeometry.h"
#include "components/vxmodel/CScans.h"
#include "components/vxmodel/CSurfaces.h"
#include "components/vxmodel/ElementMethods.h"

#include <new>
#include <string>

namespace
{
const OLECHAR* TextOf(BSTR text)
{
    return text != nullptr ? text : u"";
}

// Creates a collection (or the geometry) through its creation routine.
template <class TClass, class I> HRESULT CreateOwned(CComPtr<I>& owned)
{
    owned.Release();
    return CComCreator<TClass>::CreateInstance(nullptr, I::Iid, reinterpret_cast<void**>(&owned));
}

// Hands out `held` with a reference added; E_POINTER (translated) for a null out-pointer.
template <class TFamily, class I>
HRESULT HandOut(TFamily& family, CMethodTrace& trace, const char16_t* resultText, I* held, I** ppHeld)
{
    if (ppHeld == nullptr)
    {
        return CStoreMethod::Fail(family, E_POINTER);
    }
    *ppHeld = held;
    if (held != nullptr)
    {
        held->AddRef();
    }
    trace.LogResult(resultText, static_cast<const void*>(held), 1);
    return S_OK;
}

// The result of a collection call: a failure translated, anything else passed on.
template <class TFamily> HRESULT Passed(TFamily& family, HRESULT hr)
{
    return FAILED(hr) ? CStoreMethod::Fail(family, hr) : hr;
}

constexpr std::size_t kGuidTextLength = 36;
constexpr const OLECHAR* kDuplicatesStream = u"DuplicateVertices";
constexpr const OLECHAR* kCorrespondencesStream = u"AlignmentCorrespondences";
} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and release

CFamily::CFamily() : IModelElementImpl(vxFamily)
{
    CMethodTrace trace(this, u"CFamily::ctor");
}

CFamily::~CFamily()
{
    CMethodTrace trace(this, u"CFamily::~dtor");
}

HRESULT CFamily::FinalConstruct()
{
    CMethodTrace trace(this, u"CFamily::FinalConstruct");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.WriteLine(u"Create and initialize m_pFamilies.", 1);
            HRESULT hr = CreateOwned<CFamilies>(m_pFamilies);
            if (SUCCEEDED(hr))
            {
                hr = m_pFamilies->put_Parent(this);
            }
            if (SUCCEEDED(hr))
            {
                trace.WriteLine(u"Create and initialize m_pScans.", 1);
                hr = CreateOwned<CScans>(m_pScans);
            }
            if (SUCCEEDED(hr))
            {
                hr = m_pScans->put_Parent(this);
            }
            if (SUCCEEDED(hr))
            {
                trace.WriteLine(u"Create and initialize m_pCurves.", 1);
                hr = CreateOwned<CCurves>(m_pCurves);
            }
            if (SUCCEEDED(hr))
            {
                hr = m_pCurves->put_Parent(this);
            }
            if (SUCCEEDED(hr))
            {
                trace.WriteLine(u"Create and initialize m_pSurfaces.", 1);
                hr = CreateOwned<CSurfaces>(m_pSurfaces);
            }
            if (SUCCEEDED(hr))
            {
                hr = m_pSurfaces->put_Parent(this);
            }
            if (SUCCEEDED(hr))
            {
                trace.WriteLine(u"Create and initialize m_pGeometry.", 1);
                hr = CreateOwned<CGeometry>(m_pGeometry);
            }
            if (SUCCEEDED(hr))
            {
                hr = m_pGeometry->put_Interfaces(this, m_pCurves, m_pSurfaces);
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

void CFamily::FinalRelease()
{
    CMethodTrace trace(this, u"CFamily::FinalRelease");
    trace.WriteLine(u"Release m_pScans and m_pFamilies.", 1);
    // A client may hold a collection or the geometry past this family: they let go of it first. The
    // collections are always this family's own, made by CreateOwned.
    if (m_pGeometry != nullptr)
    {
        m_pGeometry->put_Interfaces(nullptr, nullptr, nullptr);
    }
    if (m_pSurfaces != nullptr)
    {
        static_cast<CSurfaces*>(m_pSurfaces.Get())->ForgetParent();
    }
    if (m_pCurves != nullptr)
    {
        static_cast<CCurves*>(m_pCurves.Get())->ForgetParent();
    }
    if (m_pScans != nullptr)
    {
        static_cast<CScans*>(m_pScans.Get())->ForgetParent();
    }
    if (m_pFamilies != nullptr)
    {
        static_cast<CFamilies*>(m_pFamilies.Get())->ForgetParent();
    }
    m_pGeometry.Release();
    m_pSurfaces.Release();
    m_pCurves.Release();
    m_pScans.Release();
    m_pFamilies.Release();
}

HRESULT CFamily::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CFamily::get_RefCount(LONG* pRefCount)
{
    if (pRefCount == nullptr)
    {
        return E_POINTER;
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CFamily::Dump()
{
    CMethodTrace trace(this, u"CFamily::Dump");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = IModelElementImpl::Dump();
            if (SUCCEEDED(hr) && m_pScans != nullptr)
            {
                hr = m_pScans->Dump();
            }
            if (SUCCEEDED(hr) && m_pFamilies != nullptr)
            {
                hr = m_pFamilies->Dump();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CFamily::Read()
{
    return ElementMethods::ReadRecords(
        *this, u"CFamily::Read",
        {{kDuplicatesStream, [&](IArchiveStream* s) { return m_duplicates.Read(s); }},
         {kCorrespondencesStream, [&](IArchiveStream* s) { return m_correspondences.Read(s); }}});
}

HRESULT CFamily::Write()
{
    return ElementMethods::WriteRecords(
        *this, u"CFamily::Write",
        {{kDuplicatesStream, [&](IArchiveStream* s) { return m_duplicates.Write(s); }},
         {kCorrespondencesStream, [&](IArchiveStream* s) { return m_correspondences.Write(s); }}});
}

HRESULT CFamily::WriteList(const CCorrespondenceList& list, const OLECHAR* stream)
{
    return WriteDataImpl(stream, [&](IArchiveStream* s) { return list.Write(s); });
}

HRESULT CFamily::_doRemoveMarkerEx(LONG childId, LONG markerId)
{
    CMethodTrace trace(this, u"CFamily::_doRemoveMarkerEx");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (m_pParent == nullptr)
            {
                return S_OK;
            }
            LONG count = 0;
            HRESULT hr = m_pParent->get_CorrespondenceCount(&count);
            for (LONG pos = count - 1; SUCCEEDED(hr) && pos >= 0; --pos)
            {
                VXCorrespondence record{};
                hr = m_pParent->get_Correspondence(pos, &record);
                const bool names = (record.scan1 == childId && record.item1 == markerId) ||
                                   (record.scan2 == childId && record.item2 == markerId);
                if (SUCCEEDED(hr) && names)
                {
                    hr = m_pParent->RemoveCorrespondence(pos);
                }
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

// ---------------------------------------------------------------------------------------------------
// Loading the tree

HRESULT CFamily::Load(eVXFileOpenMode openmode, LONG bLoadArchive)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::Load");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComPtr<IArchiveStorage> storage = Storage();
            if (storage == nullptr)
            {
                return CStoreMethod::Fail(*this, E_UNEXPECTED);
            }
            HRESULT hr = bLoadArchive != 0 ? storage->Load(openmode) : S_OK;
            CComPtr<IArchiveStorages> storages;
            if (SUCCEEDED(hr))
            {
                hr = storage->get_Storages(&storages);
            }
            LONG count = 0;
            if (SUCCEEDED(hr))
            {
                hr = storages->get_Count(&count);
            }
            for (LONG position = 0; SUCCEEDED(hr) && position < count; ++position)
            {
                CComPtr<IArchiveStorage> child;
                CComBSTR name;
                hr = storages->get_Item(position, &child);
                if (SUCCEEDED(hr))
                {
                    hr = child->get_Name(&name);
                }
                if (SUCCEEDED(hr))
                {
                    hr = LoadChild(openmode, name, child);
                }
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CFamily::LoadChild(eVXFileOpenMode openmode, BSTR name, IArchiveStorage* storage)
{
    // Opens the child in `collection`, hands it its storage, lets `more` load what is below it and
    // reads its properties.
    auto open = [&](auto* collection, const char16_t* text, auto&& more) -> HRESULT
    {
        CMethodTrace trace(this, text, TextOf(name));
        using TItem = std::remove_pointer_t<decltype(collection)>;
        CComPtr<typename ElementMethods::ChildOf<TItem>::type> item;
        HRESULT hr = collection->get_Open(name, openmode, &item);
        if (SUCCEEDED(hr))
        {
            hr = item->put_Element(storage);
        }
        if (SUCCEEDED(hr))
        {
            hr = more(item.Get());
        }
        if (SUCCEEDED(hr))
        {
            hr = item->ReadProperties();
        }
        return hr;
    };
    auto nothing = [](IModelElement*) { return S_OK; };
    switch (TextOf(name)[0])
    {
    case u'F':
        return open(m_pFamilies.Get(), u"FAMILY: Open and Load [name = \"%s\"]",
                    [&](IFamily* family) { return family->Load(openmode, 0); });
    case u'S':
        return open(m_pScans.Get(), u"SCAN: Open [name = \"%s\"]", nothing);
    case u'C':
        return open(m_pCurves.Get(), u"CURVE: Open [name = \"%s\"]", nothing);
    case u'M':
        return open(m_pSurfaces.Get(), u"SURFACE: Open [name = \"%s\"]", nothing);
    default:
        return E_FAIL;
    }
}

// ---------------------------------------------------------------------------------------------------
// Collections and child ids

HRESULT CFamily::get_Families(IFamilies** ppFamilies)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Families");
    return HandOut(*this, trace, u"IFamilies* = {%x}", m_pFamilies.Get(), ppFamilies);
}

HRESULT CFamily::get_Scans(IScans** ppScans)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Scans");
    return HandOut(*this, trace, u"IScans* = {%x}", m_pScans.Get(), ppScans);
}

HRESULT CFamily::get_Geometry(IGeometry** ppGeometry)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Geometry");
    return HandOut(*this, trace, u"IGeometry* = {%x}", m_pGeometry.Get(), ppGeometry);
}

HRESULT CFamily::get_ChildID(BSTR bstrGUID, LONG* pID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_ChildID [guid = \"%s\"]", TextOf(bstrGUID));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_ChildID (pID)");
            }
            *pID = -1;
            const std::string guid = BstrToUtf8(bstrGUID);
            // The "Guids" stream holds exactly 36 bytes of each GUID: another length would not come
            // back as it went in.
            if (guid.size() != kGuidTextLength)
            {
                CMethodTrace error(u"ERROR (%d)", static_cast<int>(E_INVALIDARG));
                return SetModelError(u"vxErrorInvalidArgument", E_INVALIDARG);
            }
            bool added = false;
            *pID = m_childMap.GetOrAddID(guid, added);
            if (added)
            {
                trace.WriteLine(u"New GUID/ID entry.", 1);
                const HRESULT hr = WriteDataImpl(kGuidsStream);
                if (FAILED(hr))
                {
                    return hr;
                }
            }
            trace.LogResult(u"id = %d", static_cast<int>(*pID), 1);
            return S_OK;
        });
}

HRESULT CFamily::get_ChildGUID(LONG ID, BSTR* pbstrGUID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_ChildGUID [id = %d]", static_cast<int>(ID));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrGUID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_ChildGUID (pbstrGUID)");
            }
            *pbstrGUID = nullptr;
            std::string guid;
            m_childMap.GetGUID(ID, guid);
            *pbstrGUID = SysAllocStringUtf8(guid);
            if (*pbstrGUID == nullptr)
            {
                return CStoreMethod::Fail(*this, E_POINTER);
            }
            trace.LogResult(u"guid = \"%s\"", *pbstrGUID, 1);
            return S_OK;
        });
}

HRESULT CFamily::UpdateChildGUID(BSTR bstrOldGUID, BSTR bstrNewGUID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::UpdateChildGUID [new guid = \"%s\"]", TextOf(bstrNewGUID));
    return CStoreMethod::Run(
        [&]() -> HRESULT {
            return m_childMap.ReplaceGUID(BstrToUtf8(bstrOldGUID), BstrToUtf8(bstrNewGUID)) ? S_OK : S_FALSE;
        });
}

HRESULT CFamily::RenameChildKey(eVXElementType type, BSTR oldKey, BSTR newKey)
{
    CMethodTrace trace(this, u"CFamily::RenameChildKey [key = \"%s\"]", TextOf(oldKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            IModelCollection* collection = nullptr;
            switch (type)
            {
            case vxFamily:
                collection = m_pFamilies.Get();
                break;
            case vxScan:
                collection = m_pScans.Get();
                break;
            case vxCurve:
                collection = m_pCurves.Get();
                break;
            case vxSurface:
                collection = m_pSurfaces.Get();
                break;
            default:
                break;
            }
            if (collection == nullptr)
            {
                return S_FALSE;
            }
            return Passed(*this, collection->Rename(oldKey, newKey));
        });
}

// ---------------------------------------------------------------------------------------------------
// Child families and scans

HRESULT CFamily::get_FamilyCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FamilyCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_FamilyCount (pnCount)");
            }
            const HRESULT hr = Passed(*this, m_pFamilies->get_Count(pnCount));
            if (SUCCEEDED(hr))
            {
                trace.LogResult(u"count = %d", static_cast<int>(*pnCount), 1);
            }
            return hr;
        });
}

HRESULT CFamily::get_FindFamily(BSTR bstrKey, LONG* pPos)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FindFamily [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPos == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_FindFamily (pPos)");
            }
            const HRESULT hr = m_pFamilies->get_Find(bstrKey, pPos);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.LogResult(u"pos = %d", static_cast<int>(*pPos), 1);
            return S_OK;
        });
}

HRESULT CFamily::get_FindFamilyGUID(BSTR bstrGUID, LONG* pPos)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FindFamilyGUID [guid = \"%s\"]", TextOf(bstrGUID));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            return ElementMethods::FindByGUID(*this, trace, u"CFamily::get_FindFamilyGUID (pPos)",
                                              m_pFamilies.Get(), bstrGUID, pPos);
        });
}

HRESULT CFamily::get_FamilyKeyAt(LONG pos, BSTR* pbstrKey)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FamilyKeyAt [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrKey == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_FamilyKeyAt (pbstrKey)");
            }
            return Passed(*this, m_pFamilies->get_KeyAt(pos, pbstrKey));
        });
}

HRESULT CFamily::RemoveFamily(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveFamily [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pFamilies->Remove(pos)); });
}

HRESULT CFamily::RemoveFamilyKey(BSTR bstrKey)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveFamilyKey [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pFamilies->RemoveKey(bstrKey)); });
}

HRESULT CFamily::RemoveAllFamilies()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveAllFamilies");
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pFamilies->RemoveAll()); });
}

HRESULT CFamily::get_Family(LONG pos, IFamily** ppFamily)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Family [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppFamily == nullptr)
            {
                return CStoreMethod::Fail(*this, E_POINTER);
            }
            const HRESULT hr = Passed(*this, m_pFamilies->get_Item(pos, ppFamily));
            if (SUCCEEDED(hr))
            {
                trace.LogResult(u"IFamily* = {%x}", static_cast<const void*>(*ppFamily), 1);
            }
            return hr;
        });
}

HRESULT CFamily::get_FamilyKey(BSTR bstrKey, IFamily** ppFamily)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FamilyKey [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppFamily == nullptr)
            {
                return CStoreMethod::Fail(*this, E_POINTER);
            }
            return m_pFamilies->get_ItemKey(bstrKey, ppFamily);
        });
}

HRESULT CFamily::get_AddFamily(BSTR bstrKey, IFamily** ppFamily)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_AddFamily [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        { return ElementMethods::AddChild(*this, this, m_pFamilies.Get(), bstrKey, ppFamily, u'F'); });
}

HRESULT CFamily::get_ScanCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_ScanCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_ScanCount (pnCount)");
            }
            const HRESULT hr = Passed(*this, m_pScans->get_Count(pnCount));
            if (SUCCEEDED(hr))
            {
                trace.LogResult(u"count = %d", static_cast<int>(*pnCount), 1);
            }
            return hr;
        });
}

HRESULT CFamily::get_FindScan(BSTR bstrKey, LONG* pPos)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FindScan [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPos == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_FindScan (pPos)");
            }
            const HRESULT hr = m_pScans->get_Find(bstrKey, pPos);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.LogResult(u"pos = %d", static_cast<int>(*pPos), 1);
            return S_OK;
        });
}

HRESULT CFamily::get_FindScanGUID(BSTR bstrGUID, LONG* pPos)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_FindScanGUID [guid = \"%s\"]", TextOf(bstrGUID));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            return ElementMethods::FindByGUID(*this, trace, u"CFamily::get_FindScanGUID (pPos)",
                                              m_pScans.Get(), bstrGUID, pPos);
        });
}

HRESULT CFamily::get_ScanKeyAt(LONG pos, BSTR* pbstrKey)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_ScanKeyAt [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrKey == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_ScanKeyAt (pbstrKey)");
            }
            return Passed(*this, m_pScans->get_KeyAt(pos, pbstrKey));
        });
}

HRESULT CFamily::RemoveScan(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveScan [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pScans->Remove(pos)); });
}

HRESULT CFamily::RemoveScanKey(BSTR bstrKey)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveScanKey [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pScans->RemoveKey(bstrKey)); });
}

HRESULT CFamily::RemoveAllScans()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveAllScans");
    return CStoreMethod::Run([&]() -> HRESULT { return Passed(*this, m_pScans->RemoveAll()); });
}

HRESULT CFamily::get_Scan(LONG pos, IScan** ppScan)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Scan [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppScan == nullptr)
            {
                return CStoreMethod::Fail(*this, E_POINTER);
            }
            const HRESULT hr = Passed(*this, m_pScans->get_Item(pos, ppScan));
            if (SUCCEEDED(hr))
            {
                trace.LogResult(u"IScan* = {%x}", static_cast<const void*>(*ppScan), 1);
            }
            return hr;
        });
}

HRESULT CFamily::get_ScanKey(BSTR bstrKey, IScan** ppScan)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_ScanKey [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppScan == nullptr)
            {
                return CStoreMethod::Fail(*this, E_POINTER);
            }
            return m_pScans->get_ItemKey(bstrKey, ppScan);
        });
}

HRESULT CFamily::get_AddScan(BSTR bstrKey, IScan** ppScan)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_AddScan [key = \"%s\"]", TextOf(bstrKey));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        { return ElementMethods::AddChild(*this, this, m_pScans.Get(), bstrKey, ppScan, u'S'); });
}

// ---------------------------------------------------------------------------------------------------
// Duplicates and correspondences: each list is written to its stream at every change.

HRESULT CFamily::get_DuplicateCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_DuplicateCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_DuplicateCount (pnCount)");
    }
    *pnCount = static_cast<LONG>(m_duplicates.m_items.size());
    trace.LogResult(u"count = %d", static_cast<int>(*pnCount), 1);
    return S_OK;
}

HRESULT CFamily::RemoveDuplicate(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveDuplicate [pos = %d]", static_cast<int>(pos));
    return RemoveRecord(trace, u"CFamily::RemoveDuplicate (pos)", m_duplicates, pos, kDuplicatesStream);
}

HRESULT CFamily::RemoveAllDuplicates()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveAllDuplicates");
    return RemoveAllRecords(m_duplicates, kDuplicatesStream);
}

HRESULT CFamily::get_Duplicate(LONG pos, VXCorrespondence* pDuplicate)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Duplicate [pos = %d]", static_cast<int>(pos));
    if (pDuplicate == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_Duplicate (pDuplicate)");
    }
    return RecordAt(trace, u"CFamily::get_Duplicate (pos)", m_duplicates, pos, pDuplicate);
}

HRESULT CFamily::get_CorrespondenceCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_CorrespondenceCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_CorrespondenceCount (pnCount)");
    }
    *pnCount = static_cast<LONG>(m_correspondences.m_items.size());
    trace.LogResult(u"count = %d", static_cast<int>(*pnCount), 1);
    return S_OK;
}

HRESULT CFamily::RemoveCorrespondence(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveCorrespondence [pos = %d]", static_cast<int>(pos));
    return RemoveRecord(trace, u"CFamily::RemoveCorrespondence (pos)", m_correspondences, pos,
                        kCorrespondencesStream);
}

HRESULT CFamily::RemoveAllCorrespondences()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::RemoveAllCorrespondences");
    return RemoveAllRecords(m_correspondences, kCorrespondencesStream);
}

HRESULT CFamily::get_Correspondence(LONG pos, VXCorrespondence* pCorrespondence)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_Correspondence [pos = %d]", static_cast<int>(pos));
    if (pCorrespondence == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_Correspondence (pCorrespondence)");
    }
    return RecordAt(trace, u"CFamily::get_Correspondence (pos)", m_correspondences, pos, pCorrespondence);
}

HRESULT CFamily::RecordAt(CMethodTrace& trace, const char16_t* text, const CCorrespondenceList& list,
                          LONG pos, VXCorrespondence* pRecord)
{
    if (pos < 0 || static_cast<std::size_t>(pos) >= list.m_items.size())
    {
        return MarkerPositionOutOfRange(trace, text);
    }
    *pRecord = list.m_items[static_cast<std::size_t>(pos)];
    return S_OK;
}

HRESULT CFamily::RemoveRecord(CMethodTrace& trace, const char16_t* text, CCorrespondenceList& list, LONG pos,
                              const OLECHAR* stream)
{
    if (pos < 0 || static_cast<std::size_t>(pos) >= list.m_items.size())
    {
        return MarkerPositionOutOfRange(trace, text);
    }
    list.m_items.erase(list.m_items.begin() + pos);
    return WriteList(list, stream);
}

HRESULT CFamily::RemoveAllRecords(CCorrespondenceList& list, const OLECHAR* stream)
{
    list.Clear();
    return WriteList(list, stream);
}

// ---------------------------------------------------------------------------------------------------
// Identity, versions and events

HRESULT CFamily::GetEncryptionValues(ULONG* pValue1, ULONG* pValue2)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::GetEncryptionValues");
    if (pValue1 == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::GetEncryptionValues (pValue1)");
    }
    if (pValue2 == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::GetEncryptionValues (pValue2)");
    }
    *pValue1 = m_properties.encryptionValue1;
    *pValue2 = m_properties.encryptionValue2;
    return S_OK;
}

HRESULT CFamily::SetEncryptionValues(ULONG value1, ULONG value2)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::SetEncryptionValues");
    m_properties.encryptionValue1 = value1;
    m_properties.encryptionValue2 = value2;
    return WriteProperties();
}

HRESULT CFamily::GetVersion(ULONG* pOrigMajor, ULONG* pOrigMinor, ULONG* pMajor, ULONG* pMinor)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::GetVersion");
    const std::pair<ULONG*, const char16_t*> outs[] = {{pOrigMajor, u"CFamily::GetVersion (pOrigMajor)"},
                                                       {pOrigMinor, u"CFamily::GetVersion (pOrigMinor)"},
                                                       {pMajor, u"CFamily::GetVersion (pMajor)"},
                                                       {pMinor, u"CFamily::GetVersion (pMinor)"}};
    for (const auto& [out, text] : outs)
    {
        if (out == nullptr)
        {
            return CStoreMethod::InvalidPointer(trace, text);
        }
    }
    *pOrigMajor = m_properties.origMajor;
    *pOrigMinor = m_properties.origMinor;
    *pMajor = m_properties.major;
    *pMinor = m_properties.minor;
    return S_OK;
}

HRESULT CFamily::get_EventsEnabled(LONG* pIsEnabled)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_EventsEnabled");
    if (pIsEnabled == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_EventsEnabled (pIsEnabled)");
    }
    *pIsEnabled = EventsEnabled() ? 1 : 0;
    trace.LogResult(u"pIsEnabled = %d", static_cast<int>(*pIsEnabled), 1);
    return S_OK;
}

HRESULT CFamily::UpdateEvent(eVXUpdateType event)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    return ElementMethods::UpdateEvent(*this, u"CFamily", event, EventsEnabled());
}

HRESULT CFamily::GetSignature(LONG nValues, LONG* pValues)
{
    return ElementMethods::GetSignature(*this, u"CFamily", nValues, pValues);
}

HRESULT CFamily::get_IsValid(LONG* pIsValid)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_IsValid");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pIsValid == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CFamily::get_IsValid (pIsValid)");
            }
            *pIsValid = m_properties.IsValid() ? 1 : 0;
            trace.LogResult(u"valid = %d", static_cast<int>(*pIsValid), 1);
            return S_OK;
        });
}

// ---------------------------------------------------------------------------------------------------
// Reference markers

HRESULT CFamily::RemoveMarkerEx(LONG pos)
{
    return IModelElementImpl::RemoveMarkerEx(pos);
}

HRESULT CFamily::get_AddMarkerRef(VXLink* pMarkerRef, LONG* pID)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_AddMarkerRef");
    return _doAddMarkerRef(pMarkerRef, pID);
}

HRESULT CFamily::get_MarkerRefID(LONG ID, VXLink* pMarkerRef)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_MarkerRefID [id = %d]", static_cast<int>(ID));
    if (pMarkerRef == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_MarkerRefID (pMarkerRef)");
    }
    *pMarkerRef = VXLink{};
    return m_markers.GetLink(ID, pMarkerRef->child_id, pMarkerRef->item) ? S_OK : S_FALSE;
}

HRESULT CFamily::get_IsMarkerRefID(LONG ID, LONG* pbIsRef)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_IsMarkerRefID [id = %d]", static_cast<int>(ID));
    if (pbIsRef == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_IsMarkerRefID (pbIsRef)");
    }
    const LONG pos = m_markers.Find(ID);
    *pbIsRef = pos >= 0 && m_markers.IsReference(pos) ? 1 : 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------
// Mesh counts

HRESULT CFamily::get_VertexCount(LONG bAttachedOnly, LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_VertexCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_VertexCount (pnCount)");
    }
    return CStoreMethod::Run([&]() -> HRESULT { return CountMesh(false, bAttachedOnly != 0, *pnCount); });
}

HRESULT CFamily::get_TriangleCount(LONG bAttachedOnly, LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::get_TriangleCount");
    if (pnCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CFamily::get_TriangleCount (pnCount)");
    }
    return CStoreMethod::Run([&]() -> HRESULT { return CountMesh(true, bAttachedOnly != 0, *pnCount); });
}

HRESULT CFamily::CountMesh(bool triangles, bool attachedOnly, LONG& count)
{
    count = 0;
    LONG scans = 0;
    HRESULT hr = m_pScans->get_Count(&scans);
    for (LONG position = 0; SUCCEEDED(hr) && position < scans; ++position)
    {
        CComPtr<IScan> scan;
        LONG attached = 1;
        LONG own = 0;
        hr = m_pScans->get_Item(position, &scan);
        if (SUCCEEDED(hr) && attachedOnly)
        {
            hr = scan->get_Attached(&attached);
        }
        if (SUCCEEDED(hr) && attached != 0)
        {
            hr = triangles ? scan->get_TriangleCount(&own) : scan->get_VertexCount(&own);
            count += own;
        }
    }
    LONG families = 0;
    if (SUCCEEDED(hr))
    {
        hr = m_pFamilies->get_Count(&families);
    }
    for (LONG position = 0; SUCCEEDED(hr) && position < families; ++position)
    {
        CComPtr<IFamily> family;
        LONG attached = 1;
        LONG own = 0;
        hr = m_pFamilies->get_Item(position, &family);
        if (SUCCEEDED(hr) && attachedOnly)
        {
            hr = family->get_Attached(&attached);
        }
        if (SUCCEEDED(hr) && attached != 0)
        {
            hr = triangles ? family->get_TriangleCount(attachedOnly ? 1 : 0, &own)
                           : family->get_VertexCount(attachedOnly ? 1 : 0, &own);
            count += own;
        }
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CFamily::UpdateCache()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CFamily::UpdateCache");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            LONG counts[4] = {};
            HRESULT hr = CountMesh(false, false, counts[0]);
            if (SUCCEEDED(hr))
            {
                hr = CountMesh(true, false, counts[1]);
            }
            if (SUCCEEDED(hr))
            {
                hr = CountMesh(false, true, counts[2]);
            }
            if (SUCCEEDED(hr))
            {
                hr = CountMesh(true, true, counts[3]);
            }
            if (FAILED(hr))
            {
                return hr;
            }
            m_properties.vertexCount = static_cast<std::uint32_t>(counts[0]);
            m_properties.triangleCount = static_cast<std::uint32_t>(counts[1]);
            m_properties.attachedVertexCount = static_cast<std::uint32_t>(counts[2]);
            m_properties.attachedTriangleCount = static_cast<std::uint32_t>(counts[3]);
            hr = Storage() != nullptr ? WriteProperties() : S_OK;
            if (SUCCEEDED(hr) && m_pParent != nullptr)
            {
                hr = m_pParent->UpdateCache();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CFamily::PutDuplicates(std::vector<VXCorrespondence> records)
{
    m_duplicates.m_items = std::move(records);
    return WriteList(m_duplicates, kDuplicatesStream);
}
