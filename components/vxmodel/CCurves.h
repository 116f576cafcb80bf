#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CCurve.h"
#include "components/vxmodel/ICurves.h"
#include "components/vxmodel/IElementCollectionImpl.h"

// The curves of a family, each a sub-storage of the family's storage named by its key. Removing one only
// removes its storage.
class CCurves : public CComObjectRoot,
                public CComCoClass<CCurves, &CLSID_Curves>,
                public ISupportErrorInfoImpl<&ICurves::Iid>,
                public IConnectionPointContainerImpl<CCurves>,
                public IElementCollectionImpl<ICurves, ICurve, CCurve>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, ICurves>, ComEntry<IVXUnknown, ICurves>,
                           ComEntry<IModelCollection, ICurves>, ComEntry<ICurves>,
                           ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;
    static constexpr bool Aggregatable = false;

    CCurves();
    CCurves(const CCurves&) = delete;
    CCurves& operator=(const CCurves&) = delete;
    ~CCurves();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(ICurve* item) override;
};
