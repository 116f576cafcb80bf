#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IModelCollection.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamily;
class IFamily;

// The child families of a family.
class ORVELLE_API IFamilies : public IModelCollection
{
public:
    static constexpr IID Iid = MakeGuid("10C8F6B9-0F8B-4EB8-B71D-F4D6CE0AAF6A");

    // The owning family, held without a reference; set once by the family that creates the collection.
    virtual HRESULT put_Parent(IFamily* parent) = 0;
    virtual HRESULT get_Item(LONG position, IFamily** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, IFamily** item) = 0;
    // Creates the child: a sub-storage named by the key, a new GUID and its signature, the first
    // streams. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Add(BSTR key, IFamily** item) = 0;
    // Makes the object of a child whose storage the file already holds; the family's loader then
    // hands it its storage. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, IFamily** item) = 0;

protected:
    ~IFamilies() = default;
};

inline constexpr CLSID CLSID_Families = MakeGuid("5605C799-737D-4B2C-9895-129BEBBB6E51");
