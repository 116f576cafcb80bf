#include "compat/cfb/CfbComStorage.h"

#include "compat/cfb/CfbComEnumStatStg.h"
#include "compat/cfb/CfbComStream.h"
#include "compat/com/ComObject.h"

#include <cstring>
#include <string_view>

namespace
{
// Null and the empty name both name no element.
std::u16string_view NameOf(LPCOLESTR name)
{
    return name != nullptr ? std::u16string_view(name) : std::u16string_view();
}
} // namespace

HRESULT CCfbComStorage::Wrap(std::unique_ptr<CCfbStorage> storage, REFIID iid, void** object)
{
    *object = nullptr;
    CComObject<CCfbComStorage>* created = nullptr;
    HRESULT hr = CComObject<CCfbComStorage>::CreateInstance(&created);
    if (FAILED(hr))
    {
        return hr;
    }
    created->m_storage = std::move(storage);
    created->AddRef();
    hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

HRESULT CCfbComStorage::CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                     IStream** stream)
{
    if (stream == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *stream = nullptr;
    if (reserved1 != 0 || reserved2 != 0)
    {
        return STG_E_INVALIDPARAMETER;
    }
    std::unique_ptr<CCfbStream> created;
    const HRESULT hr = m_storage->CreateStream(NameOf(name), mode, created);
    return FAILED(hr) ? hr : CCfbComStream::Wrap(std::move(created), stream);
}

HRESULT CCfbComStorage::OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                                   IStream** stream)
{
    if (stream == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *stream = nullptr;
    if (reserved1 != nullptr || reserved2 != 0)
    {
        return STG_E_INVALIDPARAMETER;
    }
    std::unique_ptr<CCfbStream> opened;
    const HRESULT hr = m_storage->OpenStream(NameOf(name), mode, opened);
    return FAILED(hr) ? hr : CCfbComStream::Wrap(std::move(opened), stream);
}

HRESULT CCfbComStorage::CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                      IStorage** storage)
{
    if (storage == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *storage = nullptr;
    if (reserved1 != 0 || reserved2 != 0)
    {
        return STG_E_INVALIDPARAMETER;
    }
    std::unique_ptr<CCfbStorage> created;
    const HRESULT hr = m_storage->CreateStorage(NameOf(name), mode, created);
    return FAILED(hr) ? hr : Wrap(std::move(created), IStorage::Iid, reinterpret_cast<void**>(storage));
}

HRESULT CCfbComStorage::OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                                    DWORD reserved, IStorage** storage)
{
    if (storage == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *storage = nullptr;
    if (priority != nullptr || exclude != nullptr || reserved != 0)
    {
        return STG_E_INVALIDPARAMETER;
    }
    std::unique_ptr<CCfbStorage> opened;
    const HRESULT hr = m_storage->OpenStorage(NameOf(name), mode, opened);
    return FAILED(hr) ? hr : Wrap(std::move(opened), IStorage::Iid, reinterpret_cast<void**>(storage));
}

HRESULT CCfbComStorage::CopyTo(DWORD excludeCount, const IID* excludeIids, SNB excludeNames,
                               IStorage* destination)
{
    if (destination == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    if (excludeCount != 0 || excludeIids != nullptr || excludeNames != nullptr)
    {
        return STG_E_INVALIDPARAMETER;
    }
    // Only storages of our own compound file can be copied into.
    auto* target = dynamic_cast<CCfbComStorage*>(destination);
    if (target == nullptr)
    {
        return STG_E_INVALIDPARAMETER;
    }
    return m_storage->CopyTo(*target->m_storage);
}

HRESULT CCfbComStorage::Commit(DWORD flags)
{
    return m_storage->Commit(flags);
}

HRESULT CCfbComStorage::EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                     IEnumSTATSTG** elements)
{
    if (elements == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *elements = nullptr;
    if (reserved1 != 0 || reserved2 != nullptr || reserved3 != 0)
    {
        return STG_E_INVALIDPARAMETER;
    }
    std::vector<SCfbStat> snapshot;
    const HRESULT hr = m_storage->EnumElements(snapshot);
    return FAILED(hr) ? hr : CCfbComEnumStatStg::Make(std::move(snapshot), 0, elements);
}

HRESULT CCfbComStorage::DestroyElement(LPCOLESTR name)
{
    return m_storage->DestroyElement(NameOf(name));
}

HRESULT CCfbComStorage::RenameElement(LPCOLESTR oldName, LPCOLESTR newName)
{
    return m_storage->RenameElement(NameOf(oldName), NameOf(newName));
}

HRESULT CCfbComStorage::SetClass(REFCLSID clsid)
{
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &clsid, bytes.size());
    return m_storage->SetClass(bytes);
}

HRESULT CCfbComStorage::Stat(STATSTG* stat, DWORD flags)
{
    return CCfbComEnumStatStg::StatOf(*m_storage, flags, stat);
}
