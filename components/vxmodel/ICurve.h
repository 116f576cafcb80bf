#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IModelElement.h"
#include "components/vxmodel/IModelEvents.h"

inline constexpr CLSID CLSID_Curve = MakeGuid("424BE385-12CE-46A7-8284-21B81DD9B47D");

// A curve of a family's geometry: its points, segments and tolerance, kept in the curve's storage. Its data
// and operations come with the family's geometry; the store's own operations use the part declared here.
class ORVELLE_API ICurve : public IModelElement
{
public:
    static constexpr IID Iid = MakeGuid("FF96B511-3D53-44DF-AEF9-6D955B36B87A");

    virtual HRESULT GetSignature(LONG nValues, LONG* pValues) = 0;
    // Fires the before and after update of the event for this element while its parent family's
    // events are enabled (its own flag is not asked).
    virtual HRESULT UpdateEvent(eVXUpdateType event) = 0;
    virtual HRESULT get_TempFixed(LONG* pbFixed) = 0;
    virtual HRESULT put_TempFixed(LONG bFixed) = 0;
    virtual HRESULT get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID) = 0;
    virtual HRESULT SetOriginalVersion(ULONG major) = 0;

protected:
    ~ICurve() = default;
};
