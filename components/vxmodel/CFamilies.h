#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/IElementCollectionImpl.h"
#include "components/vxmodel/IFamilies.h"

// The families of a family, each a sub-storage of the family's storage named by its key. Removing a child
// family also drops the family's correspondences that name it.
class CFamilies : public CComObjectRoot,
                  public CComCoClass<CFamilies, &CLSID_Families>,
                  public ISupportErrorInfoImpl<&IFamilies::Iid>,
                  public IConnectionPointContainerImpl<CFamilies>,
                  public IElementCollectionImpl<IFamilies, IFamily, CFamily>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IFamilies>, ComEntry<IVXUnknown, IFamilies>,
                           ComEntry<IModelCollection, IFamilies>, ComEntry<IFamilies>,
                           ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;

    CFamilies();
    CFamilies(const CFamilies&) = delete;
    CFamilies& operator=(const CFamilies&) = delete;
    ~CFamilies();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(IFamily* item) override;
};
