#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IArchiveCollection.h"
#include "components/vxmodel/IArchiveStorage.h"

// The child storages of a storage.
class ORVELLE_API IArchiveStorages : public IArchiveCollection
{
public:
    static constexpr IID Iid = MakeGuid("2FDF4B14-690E-45DF-A3DC-687CE7EE0F47");

    virtual HRESULT get_Item(LONG position, IArchiveStorage** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, IArchiveStorage** item) = 0;
    // Creates the child storage; S_FALSE with the existing one when the key is there.
    virtual HRESULT get_Add(BSTR key, IArchiveStorage** item) = 0;
    // Opens the child storage; S_FALSE with the existing one when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, IArchiveStorage** item) = 0;

protected:
    ~IArchiveStorages() = default;
};

inline constexpr CLSID CLSID_ArchiveStorages = MakeGuid("57F9C03A-E357-4B5B-8EBD-F525BC19B14A");
