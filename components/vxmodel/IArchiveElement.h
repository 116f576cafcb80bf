#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IVXUnknown.h"

class IArchiveStorage;

// What every storage and stream of the model file has: the storage that holds it and its
// name there.
class ORVELLE_API IArchiveElement : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("63C1815A-7C0C-46C5-9051-F925080998A6");

    virtual HRESULT put_Parent(IArchiveStorage* parent) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;

protected:
    ~IArchiveElement() = default;
};
