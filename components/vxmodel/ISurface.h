#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IModelElement.h"
#include "components/vxmodel/IModelEvents.h"

inline constexpr CLSID CLSID_Surface = MakeGuid("AC9291A0-031E-4234-848B-3B9B7AF5368C");

// A surface of a family's geometry: its mesh, kept in the surface's storage. Its data and operations come
// with the family's geometry; the store's own operations use the part declared here.
class ORVELLE_API ISurface : public IModelElement
{
public:
    static constexpr IID Iid = MakeGuid("D7BA5093-FFCC-430C-AEDA-B2A45F3B11CF");

    virtual HRESULT GetSignature(LONG nValues, LONG* pValues) = 0;
    // Fires the before and after update of the event for this element while its parent family's
    // events are enabled (its own flag is not asked).
    virtual HRESULT UpdateEvent(eVXUpdateType event) = 0;
    virtual HRESULT get_TempFixed(LONG* pbFixed) = 0;
    virtual HRESULT put_TempFixed(LONG bFixed) = 0;
    virtual HRESULT get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID) = 0;
    virtual HRESULT SetOriginalVersion(ULONG major) = 0;

protected:
    ~ISurface() = default;
};
