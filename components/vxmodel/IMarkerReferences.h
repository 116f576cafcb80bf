#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/IVXUnknown.h"

// What an element asks of the family that holds it when one of its markers goes: the family may hold
// a reference marker that stands for it, named by the element's child id in the family and the
// marker's id, and removes that reference with its own RemoveMarkerEx (which asks its own parent in
// turn).
class ORVELLE_API IMarkerReferences : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("6099F95D-DF63-4484-B5FD-FA9E148AA3B2");

    // The child id under which the family holds the GUID, added when new.
    virtual HRESULT get_ChildID(BSTR bstrGUID, LONG* pID) = 0;
    // 1 when the family has a marker with the id and it is a reference marker, else 0.
    virtual HRESULT get_IsMarkerRefID(LONG ID, LONG* pbIsRef) = 0;
    // The link of the reference marker with the id.
    virtual HRESULT get_MarkerRefID(LONG ID, VXLink* pMarkerRef) = 0;
    virtual HRESULT RemoveMarkerEx(LONG pos) = 0;

protected:
    ~IMarkerReferences() = default;
};
