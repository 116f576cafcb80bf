#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CSurface.h"
#include "components/vxmodel/IElementCollectionImpl.h"
#include "components/vxmodel/ISurfaces.h"

// The surfaces of a family, each a sub-storage of the family's storage named by its key. Removing one only
// removes its storage.
class CSurfaces : public CComObjectRoot,
                  public CComCoClass<CSurfaces, &CLSID_Surfaces>,
                  public ISupportErrorInfoImpl<&ISurfaces::Iid>,
                  public IConnectionPointContainerImpl<CSurfaces>,
                  public IElementCollectionImpl<ISurfaces, ISurface, CSurface>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, ISurfaces>, ComEntry<IVXUnknown, ISurfaces>,
                           ComEntry<IModelCollection, ISurfaces>, ComEntry<ISurfaces>,
                           ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;
    static constexpr bool Aggregatable = false;

    CSurfaces();
    CSurfaces(const CSurfaces&) = delete;
    CSurfaces& operator=(const CSurfaces&) = delete;
    ~CSurfaces();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(ISurface* item) override;
};
