#include "components/vxmodel/CArchiveStreams.h"

#include "components/vxmodel/CArchiveStream.h"

CArchiveStreams::CArchiveStreams() : IArchiveCollectionImpl(u"CArchiveStreams")
{
    CMethodTrace trace(this, u"CArchiveStreams::ctor");
}

CArchiveStreams::~CArchiveStreams()
{
    CMethodTrace trace(this, u"CArchiveStreams::~dtor");
}

HRESULT CArchiveStreams::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CArchiveStreams::_doRemove(IArchiveStream* item)
{
    // The stream stays in the file: only the list forgets it.
    CMethodTrace trace(this, u"CArchiveStreams::_doRemove");
    return S_OK;
}
