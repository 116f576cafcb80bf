#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IArchiveCollectionImpl.h"
#include "components/vxmodel/IArchiveStreams.h"

class CArchiveStream;

// The streams of a storage. Adding one creates it in the parent storage; removing one only takes
// it off the list: the stream stays in the file.
class CArchiveStreams
    : public CComObjectRoot,
      public CComCoClass<CArchiveStreams, &CLSID_ArchiveStreams>,
      public ISupportErrorInfoImpl<&IArchiveStreams::Iid>,
      public IArchiveCollectionImpl<IArchiveStreams, IArchiveStream, CArchiveStream, IStream>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IArchiveStreams>, ComEntry<IVXUnknown, IArchiveStreams>,
                           ComEntry<IArchiveCollection, IArchiveStreams>, ComEntry<IArchiveStreams>,
                           ComEntry<ISupportErrorInfo>>;
    static constexpr bool Aggregatable = false;

    CArchiveStreams();
    ~CArchiveStreams();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT _doRemove(IArchiveStream* item) override;
};
