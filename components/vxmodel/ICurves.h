#pragma once

#include "compat/Export.h"
#include "components/vxmodel/IModelCollection.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamily;
class ICurve;

// The curves of a family.
class ORVELLE_API ICurves : public IModelCollection
{
public:
    static constexpr IID Iid = MakeGuid("59DC2E67-D3DD-46F9-A2E8-3D80EBB884C4");

    // The owning family, held without a reference; set once by the family that creates the collection.
    virtual HRESULT put_Parent(IFamily* parent) = 0;
    virtual HRESULT get_Item(LONG position, ICurve** item) = 0;
    // S_FALSE and no item when the key is not there.
    virtual HRESULT get_ItemKey(BSTR key, ICurve** item) = 0;
    // Creates the child: a sub-storage named by the key, a new GUID and its signature, the first
    // streams. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Add(BSTR key, ICurve** item) = 0;
    // Makes the object of a child whose storage the file already holds; the family's loader then
    // hands it its storage. S_FALSE with the existing child when the key is there.
    virtual HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, ICurve** item) = 0;

protected:
    ~ICurves() = default;
};

inline constexpr CLSID CLSID_Curves = MakeGuid("407E276C-743E-4B71-97BF-67186EE10BA2");
