#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IVXUnknown.h"

class IArchiveStorage;

// A keyed list of the children of one storage: positions count from 0 in the order the
// children were added; keys compare exactly (every UTF-16 unit).
class ORVELLE_API IArchiveCollection : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("9FBC4318-E732-49CF-B035-86BE9C52352E");

    // Changes only the key; S_FALSE when there is no such key.
    virtual HRESULT Rename(BSTR oldKey, BSTR newKey) = 0;
    virtual HRESULT put_Parent(IArchiveStorage* parent) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // S_FALSE and -1 when the key is not there.
    virtual HRESULT get_Find(BSTR key, LONG* position) = 0;
    virtual HRESULT get_KeyAt(LONG position, BSTR* key) = 0;
    virtual HRESULT Remove(LONG position) = 0;
    virtual HRESULT RemoveKey(BSTR key) = 0;
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IArchiveCollection() = default;
};
