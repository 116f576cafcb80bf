#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IVXUnknown.h"
#include "shared/system/ElementType.h"

// What an element asks of the family that holds it: the family keeps one keyed collection per kind of
// child (families, scans, and its geometry's curves and surfaces), and a renamed child's key must
// follow its new name in the collection of its own kind.
class ORVELLE_API IElementContainer : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("68675D5E-CC19-4875-8AFE-81D8FD7F1951");

    // Renames the key `oldKey` to `newKey` in the collection of the children of kind `type`. S_FALSE,
    // changing nothing, when the collection has no such key.
    virtual HRESULT RenameChildKey(eVXElementType type, BSTR oldKey, BSTR newKey) = 0;

protected:
    ~IElementContainer() = default;
};
