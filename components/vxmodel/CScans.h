#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IElementCollectionImpl.h"
#include "components/vxmodel/IScans.h"

// The scans of a family, each a sub-storage of the family's storage named by its key. Removing a scan also
// drops the family's correspondences that name its child id and the duplicates that name its position.
class CScans : public CComObjectRoot,
               public CComCoClass<CScans, &CLSID_Scans>,
               public ISupportErrorInfoImpl<&IScans::Iid>,
               public IConnectionPointContainerImpl<CScans>,
               public IElementCollectionImpl<IScans, IScan, CScan>
{
public:
    using ComMap =
        CComMap<ComEntry<IUnknown, IScans>, ComEntry<IVXUnknown, IScans>, ComEntry<IModelCollection, IScans>,
                ComEntry<IScans>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;

    CScans();
    CScans(const CScans&) = delete;
    CScans& operator=(const CScans&) = delete;
    ~CScans();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(IScan* item) override;
};
