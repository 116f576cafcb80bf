#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IArchiveCollectionImpl.h"
#include "components/vxmodel/IArchiveStorages.h"

class CArchiveStorage;

// The child storages of a storage. Adding one creates it in the parent storage; removing one
// destroys it there with everything below it.
class CArchiveStorages
    : public CComObjectRoot,
      public CComCoClass<CArchiveStorages, &CLSID_ArchiveStorages>,
      public ISupportErrorInfoImpl<&IArchiveStorages::Iid>,
      public IArchiveCollectionImpl<IArchiveStorages, IArchiveStorage, CArchiveStorage, IStorage>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IArchiveStorages>, ComEntry<IVXUnknown, IArchiveStorages>,
                           ComEntry<IArchiveCollection, IArchiveStorages>, ComEntry<IArchiveStorages>,
                           ComEntry<ISupportErrorInfo>>;
    static constexpr bool Aggregatable = false;

    CArchiveStorages();
    ~CArchiveStorages();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(IArchiveStorage* item) override;
};
