#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IVXUnknown.h"

// What the four element collections of a family (its families, scans, curves and surfaces) share: a
// keyed list whose positions count from 0 in the order the children were added and whose keys compare
// exactly. Every child is a sub-storage of the family's storage named by its key.
class ORVELLE_API IModelCollection : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("FD07E5C4-C707-4113-88DD-15FFE814A349");

    // Changes only the key; S_FALSE when there is no such key. The child's storage keeps its name.
    virtual HRESULT Rename(BSTR oldKey, BSTR newKey) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // S_FALSE and -1 when the key is not there.
    virtual HRESULT get_Find(BSTR key, LONG* position) = 0;
    virtual HRESULT get_KeyAt(LONG position, BSTR* key) = 0;
    // Removes the child and its storage (and what the family holds about it).
    virtual HRESULT Remove(LONG position) = 0;
    virtual HRESULT RemoveKey(BSTR key) = 0;
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IModelCollection() = default;
};
