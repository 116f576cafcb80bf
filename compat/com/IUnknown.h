#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"
#include "compat/com/HResult.h"

// Every COM interface derives from IUnknown and names its own IID in a
// static member `Iid`, which the helpers (interface maps, CComPtr,
// QueryInterface templates) read. Interfaces have no virtual destructor: an
// object is destroyed by its last Release, never through an interface.
class ORVELLE_API IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("00000000-0000-0000-C000-000000000046");

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Typed form: asks for the interface that Q names.
    template <class Q> HRESULT QueryInterface(Q** object)
    {
        return QueryInterface(Q::Iid, reinterpret_cast<void**>(object));
    }

protected:
    ~IUnknown() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::Iid;
