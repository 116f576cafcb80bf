#pragma once

#include "compat/com/IUnknown.h"

// The process's table of interface pointers by cookie, created with
// CoCreateInstance(CLSID_StdGlobalInterfaceTable). With free-threaded
// objects it hands out the registered pointer itself; it exists so that code
// that passes pointers between threads this way keeps working.
class ORVELLE_API IGlobalInterfaceTable : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("00000146-0000-0000-C000-000000000046");

    // Keeps a reference to the object's `iid` interface; the cookie is never 0.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // Gives the registered object's `iid` interface, AddRef'd.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

inline constexpr const IID& IID_IGlobalInterfaceTable = IGlobalInterfaceTable::Iid;
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");
