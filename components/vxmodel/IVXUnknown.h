#pragma once

#include "compat/com/IUnknown.h"

// The base of every interface of the model store, after IUnknown: the object's current reference count
// and its diagnostic dump.
class ORVELLE_API IVXUnknown : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("53345C20-D874-4EEC-B863-DED6D8D40D4E");

    virtual HRESULT get_RefCount(LONG* pRefCount) = 0;
    virtual HRESULT Dump() = 0;

protected:
    ~IVXUnknown() = default;
};
