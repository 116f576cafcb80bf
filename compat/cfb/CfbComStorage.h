#pragma once

#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/IStorage.h"
#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"

#include <memory>

// IStorage over a storage of our compound file.
class CCfbComStorage : public CComObjectRoot, public IStorage
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IStorage>, ComEntry<IStorage>>;

    // Hands out `storage` as a new object with one reference to `iid`.
    static HRESULT Wrap(std::unique_ptr<CCfbStorage> storage, REFIID iid, void** object);

    HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                         IStream** stream) override;
    HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                       IStream** stream) override;
    HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                          IStorage** storage) override;
    HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                        IStorage** storage) override;
    HRESULT CopyTo(DWORD excludeCount, const IID* excludeIids, SNB excludeNames,
                   IStorage* destination) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) override;
    HRESULT DestroyElement(LPCOLESTR name) override;
    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override;
    HRESULT SetClass(REFCLSID clsid) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;

private:
    std::unique_ptr<CCfbStorage> m_storage;
};
