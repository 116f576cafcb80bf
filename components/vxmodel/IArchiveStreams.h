#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IArchiveCollection.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/VXModelErrors.h"

// The streams of a storage.
class ORVELLE_API IArchiveStreams : public IArchiveCollection
{
public:
    static constexpr IID Iid = MakeGuid("DFC7D065-ADF2-4814-98F7-D36605140C8F");

    virtual HRESULT get_Item(LONG position, IArchiveStream** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, IArchiveStream** item) = 0;
    // Creates the stream; S_FALSE with the existing one when the key is there.
    virtual HRESULT get_Add(BSTR key, IArchiveStream** item) = 0;
    // Opens the stream; S_FALSE with the existing one when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, IArchiveStream** item) = 0;

protected:
    ~IArchiveStreams() = default;
};

inline constexpr CLSID CLSID_ArchiveStreams = MakeGuid("F1727A95-3831-4AF4-9FDC-521BAABA96DE");
