#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IModelElement.h"
#include "components/vxmodel/IModelEvents.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamilies;
class IGeometry;
class IScan;
class IScans;
struct VXCorrespondence;
struct VXLink;

inline constexpr CLSID CLSID_Family = MakeGuid("8C77998E-F1C3-4180-A7DA-6AA427A8076E");

// A family: a node of the model's tree. It holds its child families and scans in two keyed collections
// and its curves and surfaces in its geometry object; every child is a sub-storage of the family's
// storage named by its key, whose first letter tells the kind ("F", "S", "C", "M"). The family numbers
// its children's GUIDs 1, 2, 3 ... (child ids, kept in its "Guids" stream) in the order first asked for.
// The model's root is a family.
//
// The operations follow the interface's slot order after the element part. Alignment, merging and the
// bulk record transfers are not declared yet: they come with those features.
class ORVELLE_API IFamily : public IModelElement
{
public:
    static constexpr IID Iid = MakeGuid("645DFAC0-5022-42F4-83E0-2B3C9D96E5C9");

    // Opens the whole tree below the family: every sub-storage, by the first letter of its name, in the
    // collection of its kind, with its properties read; a child family loads its own children. With
    // bLoadArchive not 0 the family's storage loads its children first.
    virtual HRESULT Load(eVXFileOpenMode openmode, LONG bLoadArchive) = 0;
    virtual HRESULT get_Families(IFamilies** ppFamilies) = 0;
    virtual HRESULT get_Scans(IScans** ppScans) = 0;
    // The child id of the GUID, issued (and written to "Guids") when the GUID has none yet.
    virtual HRESULT get_ChildID(BSTR bstrGUID, LONG* pID) = 0;
    // The GUID of the child id; "undefined guid" for an id the family never issued.
    virtual HRESULT get_ChildGUID(LONG ID, BSTR* pbstrGUID) = 0;

    virtual HRESULT get_FamilyCount(LONG* pnCount) = 0;
    // The position of the key, -1 (and S_OK) when absent.
    virtual HRESULT get_FindFamily(BSTR bstrKey, LONG* pPos) = 0;
    // The position of the child family with the GUID; S_FALSE and -1 when none has it.
    virtual HRESULT get_FindFamilyGUID(BSTR bstrGUID, LONG* pPos) = 0;
    virtual HRESULT get_FamilyKeyAt(LONG pos, BSTR* pbstrKey) = 0;
    virtual HRESULT RemoveFamily(LONG pos) = 0;
    virtual HRESULT RemoveFamilyKey(BSTR bstrKey) = 0;
    virtual HRESULT RemoveAllFamilies() = 0;
    virtual HRESULT get_Family(LONG pos, IFamily** ppFamily) = 0;
    virtual HRESULT get_FamilyKey(BSTR bstrKey, IFamily** ppFamily) = 0;
    // Creates the child family, announced by an add update of this family; S_FALSE with the present
    // child when the key is taken.
    virtual HRESULT get_AddFamily(BSTR bstrKey, IFamily** ppFamily) = 0;

    virtual HRESULT get_ScanCount(LONG* pnCount) = 0;
    virtual HRESULT get_FindScan(BSTR bstrKey, LONG* pPos) = 0;
    virtual HRESULT get_FindScanGUID(BSTR bstrGUID, LONG* pPos) = 0;
    virtual HRESULT get_ScanKeyAt(LONG pos, BSTR* pbstrKey) = 0;
    virtual HRESULT RemoveScan(LONG pos) = 0;
    virtual HRESULT RemoveScanKey(BSTR bstrKey) = 0;
    virtual HRESULT RemoveAllScans() = 0;
    virtual HRESULT get_Scan(LONG pos, IScan** ppScan) = 0;
    virtual HRESULT get_ScanKey(BSTR bstrKey, IScan** ppScan) = 0;
    virtual HRESULT get_AddScan(BSTR bstrKey, IScan** ppScan) = 0;

    // Duplicate records name scans by their position in the scan collection; correspondences by child
    // id.
    virtual HRESULT get_DuplicateCount(LONG* pnCount) = 0;
    virtual HRESULT RemoveDuplicate(LONG pos) = 0;
    virtual HRESULT RemoveAllDuplicates() = 0;
    virtual HRESULT get_Duplicate(LONG pos, VXCorrespondence* pDuplicate) = 0;
    virtual HRESULT get_CorrespondenceCount(LONG* pnCount) = 0;
    virtual HRESULT RemoveCorrespondence(LONG pos) = 0;
    virtual HRESULT RemoveAllCorrespondences() = 0;
    virtual HRESULT get_Correspondence(LONG pos, VXCorrespondence* pCorrespondence) = 0;

    virtual HRESULT SuspendUpdateEvents() = 0;
    virtual HRESULT ResumeUpdateEvents() = 0;
    virtual HRESULT get_TempFixed(LONG* pbFixed) = 0;
    virtual HRESULT put_TempFixed(LONG bFixed) = 0;

    virtual HRESULT GetEncryptionValues(ULONG* pValue1, ULONG* pValue2) = 0;
    virtual HRESULT SetEncryptionValues(ULONG value1, ULONG value2) = 0;
    // Creation version first, then the version of the last write.
    virtual HRESULT GetVersion(ULONG* pOrigMajor, ULONG* pOrigMinor, ULONG* pMajor, ULONG* pMinor) = 0;
    virtual HRESULT get_Geometry(IGeometry** ppGeometry) = 0;
    virtual HRESULT get_EventsEnabled(LONG* pIsEnabled) = 0;
    // Fires the before and after update of the event for this family while its events are enabled.
    virtual HRESULT UpdateEvent(eVXUpdateType event) = 0;
    virtual HRESULT RemoveMarkerEx(LONG pos) = 0;
    virtual HRESULT RemoveMarkerIDEx(LONG ID) = 0;
    // A reference marker to a child's marker (the link names the child id and the child's marker id).
    virtual HRESULT get_AddMarkerRef(VXLink* pMarkerRef, LONG* pID) = 0;
    virtual HRESULT get_MarkerRefID(LONG ID, VXLink* pMarkerRef) = 0;
    virtual HRESULT get_IsMarkerRefID(LONG ID, LONG* pbIsRef) = 0;
    virtual HRESULT UpdateCache() = 0;
    virtual HRESULT GetSignature(LONG nValues, LONG* pValues) = 0;
    virtual HRESULT get_IsValid(LONG* pIsValid) = 0;
    // Puts the new GUID text in place of the old in the child id map, keeping its id; in memory only.
    virtual HRESULT UpdateChildGUID(BSTR bstrOldGUID, BSTR bstrNewGUID) = 0;
    virtual HRESULT get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID) = 0;
    virtual HRESULT get_VertexCount(LONG bAttachedOnly, LONG* pnCount) = 0;
    virtual HRESULT get_TriangleCount(LONG bAttachedOnly, LONG* pnCount) = 0;
    virtual HRESULT SetOriginalVersion(ULONG major) = 0;

protected:
    ~IFamily() = default;
};
