#pragma once

#include "compat/Export.h"
#include "compat/cfb/IEnumSTATSTG.h"
#include "compat/cfb/IStream.h"
#include "compat/com/IUnknown.h"

// A list of element names to leave out, ended by a null entry.
using SNB = OLECHAR**;

// A storage of a structured storage file, with the calls the model store makes. Modes are
// STGM_* values (compat/cfb/StorageFlags.h); the reserved arguments must be 0 or null.
class ORVELLE_API IStorage : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0000000B-0000-0000-C000-000000000046");

    virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** stream) = 0;
    virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** storage) = 0;
    // Only a null priority storage, no exclusions and reserved 0 are supported.
    virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                IStorage** storage) = 0;
    // Copies everything below this storage into `destination` (no exclusions supported):
    // same-named storages are merged, same-named streams get the copied content in place.
    virtual HRESULT CopyTo(DWORD excludeCount, const IID* excludeIids, SNB excludeNames,
                           IStorage* destination) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** elements) = 0;
    // Destroys the element with everything below it.
    virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
    virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStorage() = default;
};
