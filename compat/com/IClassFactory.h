#pragma once

#include "compat/com/IUnknown.h"

class ORVELLE_API IClassFactory : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("00000001-0000-0000-C000-000000000046");

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr const IID& IID_IClassFactory = IClassFactory::Iid;
