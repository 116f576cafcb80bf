#pragma once

#include "compat/Export.h"
#include "compat/cfb/StatStg.h"
#include "compat/com/IUnknown.h"

// The elements of a storage, one STATSTG at a time, in the storage's order.
class ORVELLE_API IEnumSTATSTG : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0000000D-0000-0000-C000-000000000046");

    // Fills up to `count` entries; S_FALSE when fewer were left. `fetched` may be null
    // when `count` is 1. The names are the caller's to free with CoTaskMemFree.
    virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** copy) = 0;

protected:
    ~IEnumSTATSTG() = default;
};
