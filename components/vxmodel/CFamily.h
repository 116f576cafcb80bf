#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ComPtr.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/CFamilyParms.h"
#include "components/vxmodel/ICurves.h"
#include "components/vxmodel/IElementContainer.h"
#include "components/vxmodel/IFamilies.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IGeometry.h"
#include "components/vxmodel/IMarkerReferences.h"
#include "components/vxmodel/IModelElementImpl.h"
#include "components/vxmodel/IScans.h"
#include "components/vxmodel/ISurfaces.h"

// The family element. It owns its four collections (families, scans, curves, surfaces) and its
// geometry, made when the family is made and released in the reverse order when it goes; children
// are added through AddFamily and AddScan here and AddCurve and AddSurface of the geometry, each
// announced by an add update of this family. The root family's Load opens the whole tree of a file.
//
// For its children the family is also their IElementContainer (a renamed child's key follows its
// name) and their IMarkerReferences (child ids and the reference markers that stand for children's
// markers).
class CFamily : public CComObjectRoot,
                public CComCoClass<CFamily, &CLSID_Family>,
                public ISupportErrorInfoImpl<&IFamily::Iid>,
                public IConnectionPointContainerImpl<CFamily>,
                public IModelElementImpl<IErrorImpl<IFamily>>,
                public IElementContainer,
                public IMarkerReferences
{
public:
    using ComMap =
        CComMap<ComEntry<IUnknown, IFamily>, ComEntry<IVXUnknown, IFamily>, ComEntry<IModelElement, IFamily>,
                ComEntry<IFamily>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>,
                ComEntry<IElementContainer>, ComEntry<IMarkerReferences>>;
    using ConnectionPoints = CConnectionPointMap<>;

    CFamily();
    CFamily(const CFamily&) = delete;
    CFamily& operator=(const CFamily&) = delete;
    ~CFamily();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;
    HRESULT get_RefCount(LONG* pRefCount) override;
    // The element part, then the scans and the child families.
    HRESULT Dump() override;
    // The properties, then the family's duplicate vertices ("DuplicateVertices") and correspondences
    // ("AlignmentCorrespondences").
    HRESULT Read() override;
    HRESULT Write() override;
    // After a marker of this family went: the parent family's correspondences that name it go too.
    HRESULT _doRemoveMarkerEx(LONG childId, LONG markerId) override;

    HRESULT Load(eVXFileOpenMode openmode, LONG bLoadArchive) override;
    HRESULT get_Families(IFamilies** ppFamilies) override;
    HRESULT get_Scans(IScans** ppScans) override;
    HRESULT get_ChildID(BSTR bstrGUID, LONG* pID) override;
    HRESULT get_ChildGUID(LONG ID, BSTR* pbstrGUID) override;

    HRESULT get_FamilyCount(LONG* pnCount) override;
    HRESULT get_FindFamily(BSTR bstrKey, LONG* pPos) override;
    HRESULT get_FindFamilyGUID(BSTR bstrGUID, LONG* pPos) override;
    HRESULT get_FamilyKeyAt(LONG pos, BSTR* pbstrKey) override;
    HRESULT RemoveFamily(LONG pos) override;
    HRESULT RemoveFamilyKey(BSTR bstrKey) override;
    HRESULT RemoveAllFamilies() override;
    HRESULT get_Family(LONG pos, IFamily** ppFamily) override;
    HRESULT get_FamilyKey(BSTR bstrKey, IFamily** ppFamily) override;
    HRESULT get_AddFamily(BSTR bstrKey, IFamily** ppFamily) override;

    HRESULT get_ScanCount(LONG* pnCount) override;
    HRESULT get_FindScan(BSTR bstrKey, LONG* pPos) override;
    HRESULT get_FindScanGUID(BSTR bstrGUID, LONG* pPos) override;
    HRESULT get_ScanKeyAt(LONG pos, BSTR* pbstrKey) override;
    HRESULT RemoveScan(LONG pos) override;
    HRESULT RemoveScanKey(BSTR bstrKey) override;
    HRESULT RemoveAllScans() override;
    HRESULT get_Scan(LONG pos, IScan** ppScan) override;
    HRESULT get_ScanKey(BSTR bstrKey, IScan** ppScan) override;
    HRESULT get_AddScan(BSTR bstrKey, IScan** ppScan) override;

    HRESULT get_DuplicateCount(LONG* pnCount) override;
    HRESULT RemoveDuplicate(LONG pos) override;
    HRESULT RemoveAllDuplicates() override;
    HRESULT get_Duplicate(LONG pos, VXCorrespondence* pDuplicate) override;
    HRESULT get_CorrespondenceCount(LONG* pnCount) override;
    HRESULT RemoveCorrespondence(LONG pos) override;
    HRESULT RemoveAllCorrespondences() override;
    HRESULT get_Correspondence(LONG pos, VXCorrespondence* pCorrespondence) override;

    HRESULT GetEncryptionValues(ULONG* pValue1, ULONG* pValue2) override;
    HRESULT SetEncryptionValues(ULONG value1, ULONG value2) override;
    HRESULT GetVersion(ULONG* pOrigMajor, ULONG* pOrigMinor, ULONG* pMajor, ULONG* pMinor) override;
    HRESULT get_Geometry(IGeometry** ppGeometry) override;
    HRESULT get_EventsEnabled(LONG* pIsEnabled) override;
    HRESULT UpdateEvent(eVXUpdateType event) override;
    HRESULT RemoveMarkerEx(LONG pos) override;
    HRESULT get_AddMarkerRef(VXLink* pMarkerRef, LONG* pID) override;
    HRESULT get_MarkerRefID(LONG ID, VXLink* pMarkerRef) override;
    HRESULT get_IsMarkerRefID(LONG ID, LONG* pbIsRef) override;
    HRESULT UpdateCache() override;
    HRESULT GetSignature(LONG nValues, LONG* pValues) override;
    HRESULT get_IsValid(LONG* pIsValid) override;
    HRESULT UpdateChildGUID(BSTR bstrOldGUID, BSTR bstrNewGUID) override;
    HRESULT get_VertexCount(LONG bAttachedOnly, LONG* pnCount) override;
    HRESULT get_TriangleCount(LONG bAttachedOnly, LONG* pnCount) override;

    // IElementContainer.
    HRESULT RenameChildKey(eVXElementType type, BSTR oldKey, BSTR newKey) override;

    // The duplicate-vertex records, and their replacement (written to "DuplicateVertices"), for a scan
    // that renumbers its vertices.
    const std::vector<VXCorrespondence>& GetDuplicates() const { return m_duplicates.m_items; }
    HRESULT PutDuplicates(std::vector<VXCorrespondence> records);

private:
    // Opens the child stored under `name` in the collection its first letter names and reads it.
    HRESULT LoadChild(eVXFileOpenMode openmode, BSTR name, IArchiveStorage* storage);
    // The vertices or triangles of the scans and, below them, the child families; with `attachedOnly`
    // only those of attached scans and families.
    HRESULT CountMesh(bool triangles, bool attachedOnly, LONG& count);
    // The record at `pos` of `list`, or the range failure in the method's scope.
    HRESULT RecordAt(CMethodTrace& trace, const char16_t* text, const CCorrespondenceList& list, LONG pos,
                     VXCorrespondence* pRecord);
    // Removes the record at `pos` of `list` and writes the list's stream.
    HRESULT RemoveRecord(CMethodTrace& trace, const char16_t* text, CCorrespondenceList& list, LONG pos,
                         const OLECHAR* stream);
    // Empties `list` and writes its stream.
    HRESULT RemoveAllRecords(CCorrespondenceList& list, const OLECHAR* stream);
    HRESULT WriteList(const CCorrespondenceList& list, const OLECHAR* stream);

    // The parameter record (alignment and merge parameters); its stream comes with alignment.
    CFamilyParms m_parms;
    CCorrespondenceList m_duplicates;
    CCorrespondenceList m_correspondences;
    CComPtr<IFamilies> m_pFamilies;
    CComPtr<IScans> m_pScans;
    CComPtr<ICurves> m_pCurves;
    CComPtr<ISurfaces> m_pSurfaces;
    CComPtr<IGeometry> m_pGeometry;
};
