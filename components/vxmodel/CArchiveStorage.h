#pragma once

#include "compat/cfb/IStorage.h"
#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IArchiveElementImpl.h"
#include "components/vxmodel/IArchiveStorage.h"

class CArchiveStorages;
class CArchiveStreams;

// A storage of the model file with its child storages and streams. Load opens the whole tree
// below it; the children stay open while their objects live.
class CArchiveStorage : public CComObjectRoot,
                        public CComCoClass<CArchiveStorage, &CLSID_ArchiveStorage>,
                        public ISupportErrorInfoImpl<&IArchiveStorage::Iid>,
                        public IArchiveElementImpl<IErrorImpl<IArchiveStorage>, IStorage, IArchiveStorage>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IArchiveStorage>, ComEntry<IVXUnknown, IArchiveStorage>,
                           ComEntry<IArchiveElement, IArchiveStorage>, ComEntry<IArchiveStorage>,
                           ComEntry<ISupportErrorInfo>>;
    static constexpr bool Aggregatable = false;

    CArchiveStorage();
    ~CArchiveStorage();
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT get_RefCount(LONG* count) override;
    HRESULT Dump() override;
    HRESULT Load(eVXFileOpenMode openmode) override;
    HRESULT get_Storages(IArchiveStorages** storages) override;
    HRESULT get_Streams(IArchiveStreams** streams) override;

private:
    // Opens one element found in the file through the collection of its kind.
    HRESULT LoadChild(const STATSTG& element, eVXFileOpenMode openmode);

    CComPtr<IArchiveStorages> m_pStorages;
    CComPtr<IArchiveStreams> m_pStreams;
    // The same two objects, for emptying them without their removal hooks.
    CArchiveStorages* m_storages = nullptr;
    CArchiveStreams* m_streams = nullptr;
};
