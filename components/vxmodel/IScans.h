#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IModelCollection.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamily;
class IScan;

// The scans of a family.
class ORVELLE_API IScans : public IModelCollection
{
public:
    static constexpr IID Iid = MakeGuid("7873244C-25DF-48CB-B405-0B8394C36661");

    // The owning family, held without a reference; set once by the family that creates the collection.
    virtual HRESULT put_Parent(IFamily* parent) = 0;
    virtual HRESULT get_Item(LONG position, IScan** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, IScan** item) = 0;
    // Creates the child: a sub-storage named by the key, a new GUID and its signature, the first
    // streams. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Add(BSTR key, IScan** item) = 0;
    // Makes the object of a child whose storage the file already holds; the family's loader then
    // hands it its storage. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, IScan** item) = 0;

protected:
    ~IScans() = default;
};

inline constexpr CLSID CLSID_Scans = MakeGuid("91D4CEE8-86CD-488E-AD41-8B5944D354DF");
