#include "compat/com/GlobalInterfaceTable.h"

#include <new>

CGlobalInterfaceTable& CGlobalInterfaceTable::Instance()
{
    // Never destroyed: entries a program leaves registered stay reachable
    // until the process ends.
    static CGlobalInterfaceTable* table = new CGlobalInterfaceTable;
    return *table;
}

HRESULT CGlobalInterfaceTable::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == IUnknown::Iid || iid == IGlobalInterfaceTable::Iid)
    {
        *object = static_cast<IGlobalInterfaceTable*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CGlobalInterfaceTable::RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie)
{
    if (cookie != nullptr)
    {
        *cookie = 0;
    }
    if (object == nullptr || cookie == nullptr)
    {
        return E_INVALIDARG;
    }
    IUnknown* entry = nullptr;
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&entry));
    if (FAILED(hr))
    {
        return hr;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    DWORD candidate = m_nextCookie;
    while (candidate == 0 || m_entries.count(candidate) != 0)
    {
        ++candidate;
    }
    try
    {
        m_entries.emplace(candidate, entry);
    }
    catch (const std::bad_alloc&)
    {
        guard.unlock();
        entry->Release();
        return E_OUTOFMEMORY;
    }
    m_nextCookie = candidate + 1;
    *cookie = candidate;
    return S_OK;
}

HRESULT CGlobalInterfaceTable::RevokeInterfaceFromGlobal(DWORD cookie)
{
    IUnknown* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(cookie);
        if (it == m_entries.end())
        {
            return E_INVALIDARG;
        }
        entry = it->second;
        m_entries.erase(it);
    }
    // Released outside the lock: the object's destruction may use the table.
    entry->Release();
    return S_OK;
}

HRESULT CGlobalInterfaceTable::GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_INVALIDARG;
    }
    *object = nullptr;
    IUnknown* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(cookie);
        if (it == m_entries.end())
        {
            return E_INVALIDARG;
        }
        entry = it->second;
        entry->AddRef();
    }
    HRESULT hr = entry->QueryInterface(iid, object);
    entry->Release();
    return hr;
}
