#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IModelCollection.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamily;
class ISurface;

// The surfaces of a family.
class ORVELLE_API ISurfaces : public IModelCollection
{
public:
    static constexpr IID Iid = MakeGuid("74BC4082-9CDF-4B46-B504-C7D68C539538");

    // The owning family, held without a reference; set once by the family that creates the collection.
    virtual HRESULT put_Parent(IFamily* parent) = 0;
    virtual HRESULT get_Item(LONG position, ISurface** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, ISurface** item) = 0;
    // Creates the child: a sub-storage named by the key, a new GUID and its signature, the first
    // streams. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Add(BSTR key, ISurface** item) = 0;
    // Makes the object of a child whose storage the file already holds; the family's loader then
    // hands it its storage. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, ISurface** item) = 0;

protected:
    ~ISurfaces() = default;
};

inline constexpr CLSID CLSID_Surfaces = MakeGuid("25859615-A52E-40F5-86BE-ADC32A7BFEF5");
