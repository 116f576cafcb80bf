#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IVXUnknown.h"

#include <cstdint>

class IArchiveStorage;
class IFamily;
class IModel;
struct VXDegreeOfFreedom;
struct VXPlane;
struct VXPoint;

// The part that every model element interface (IFamily, IScan, ICurve, ISurface) shares: the element's
// model, parent and storage, its identity, its streams, its position, its markers and its sixteen
// state flags. Flags are 0 or 1 when read; a put sets a flag only for exactly 1 and clears it for any
// other value.
class ORVELLE_API IModelElement : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("3E7E171E-2CAD-425E-801F-CE1E09B70C86");

    virtual HRESULT get_Model(IModel** ppModel) = 0;
    virtual HRESULT put_Model(IModel* pModel) = 0;
    virtual HRESULT get_Parent(IFamily** ppParent) = 0;
    virtual HRESULT put_Parent(IFamily* pParent) = 0;
    virtual HRESULT get_GUID(BSTR* pbstrGUID) = 0;
    virtual HRESULT get_Name(BSTR* pbstrName) = 0;
    virtual HRESULT put_Name(BSTR bstrName) = 0;
    virtual HRESULT CreateProperties() = 0;
    virtual HRESULT ReadProperties() = 0;
    virtual HRESULT WriteProperties() = 0;
    virtual HRESULT Read() = 0;
    virtual HRESULT Write() = 0;
    virtual HRESULT get_RelativePosition(VXPlane* pRelativePosition) = 0;
    virtual HRESULT put_RelativePosition(VXPlane relativePosition) = 0;
    virtual HRESULT get_AbsolutePosition(VXPlane* pAbsolutePosition) = 0;
    virtual HRESULT put_AbsolutePosition(VXPlane absolutePosition) = 0;
    virtual HRESULT get_DegreeOfFreedom(VXDegreeOfFreedom* pDOF) = 0;
    virtual HRESULT put_DegreeOfFreedom(VXDegreeOfFreedom dof) = 0;
    virtual HRESULT get_Fixed(LONG* pFixed) = 0;
    virtual HRESULT put_Fixed(LONG bFixed) = 0;
    virtual HRESULT get_MarkerCount(LONG* pnCount) = 0;
    virtual HRESULT RemoveMarker(LONG pos) = 0;
    virtual HRESULT RemoveAllMarkers() = 0;
    virtual HRESULT get_Marker(LONG pos, LONG* pID) = 0;
    virtual HRESULT get_AddMarker(VXPoint* pMarker, LONG* pID) = 0;
    virtual HRESULT RemoveMarkerID(LONG ID) = 0;
    virtual HRESULT get_MarkerID(LONG ID, VXPoint* pMarker) = 0;
    virtual HRESULT SetMarkerID(LONG ID, VXPoint* pMarker) = 0;
    virtual HRESULT get_Set(LONG* pbFlag) = 0;
    virtual HRESULT put_Set(LONG bFlag) = 0;
    virtual HRESULT get_Locked(LONG* pbFlag) = 0;
    virtual HRESULT put_Locked(LONG bFlag) = 0;
    virtual HRESULT get_Loaded(LONG* pbFlag) = 0;
    virtual HRESULT put_Loaded(LONG bFlag) = 0;
    virtual HRESULT get_Changed(LONG* pbFlag) = 0;
    virtual HRESULT put_Changed(LONG bFlag) = 0;
    virtual HRESULT get_Notified(LONG* pbFlag) = 0;
    virtual HRESULT put_Notified(LONG bFlag) = 0;
    virtual HRESULT get_Visible(LONG* pbFlag) = 0;
    virtual HRESULT put_Visible(LONG bFlag) = 0;
    virtual HRESULT get_Expanded(LONG* pbFlag) = 0;
    virtual HRESULT put_Expanded(LONG bFlag) = 0;
    virtual HRESULT get_System(LONG* pbFlag) = 0;
    virtual HRESULT put_System(LONG bFlag) = 0;
    virtual HRESULT get_Attached(LONG* pbFlag) = 0;
    virtual HRESULT put_Attached(LONG bFlag) = 0;
    virtual HRESULT get_TTEnabled(LONG* pbFlag) = 0;
    virtual HRESULT put_TTEnabled(LONG bFlag) = 0;
    virtual HRESULT get_Aligned(LONG* pbFlag) = 0;
    virtual HRESULT put_Aligned(LONG bFlag) = 0;
    virtual HRESULT get_Merged(LONG* pbFlag) = 0;
    virtual HRESULT put_Merged(LONG bFlag) = 0;
    virtual HRESULT get_Decimated(LONG* pbFlag) = 0;
    virtual HRESULT put_Decimated(LONG bFlag) = 0;
    virtual HRESULT get_RFData(LONG* pbFlag) = 0;
    virtual HRESULT put_RFData(LONG bFlag) = 0;
    virtual HRESULT get_HDScan(LONG* pbFlag) = 0;
    virtual HRESULT put_HDScan(LONG bFlag) = 0;
    virtual HRESULT get_Flag16(LONG* pbFlag) = 0;
    virtual HRESULT put_Flag16(LONG bFlag) = 0;
    virtual HRESULT get_Element(IArchiveStorage** ppElement) = 0;
    virtual HRESULT put_Element(IArchiveStorage* pElement) = 0;

protected:
    ~IModelElement() = default;
};

// The sixteen state flags: bit i of the properties record's flag word is flag i.
enum eVXElementState : std::uint32_t
{
    vxStateSet = 0,
    vxStateLocked = 1,
    vxStateLoaded = 2,
    vxStateChanged = 3,
    vxStateNotified = 4,
    vxStateVisible = 5,
    vxStateExpanded = 6,
    vxStateSystem = 7,
    vxStateAttached = 8,
    vxStateTTEnabled = 9,
    vxStateAligned = 10,
    vxStateMerged = 11,
    vxStateDecimated = 12,
    vxStateRFData = 13,
    vxStateHDScan = 14,
    vxStateFlag16 = 15,
    vxStateCount = 16,
};
