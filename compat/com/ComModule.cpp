#include "compat/com/ComModule.h"

#include "compat/com/ComClassFactory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

CComModule::~CComModule()
{
    for (auto& [clsid, factory] : m_factories)
    {
        factory->Release();
    }
}

HRESULT CComModule::GetClassObject(std::span<const CComClassInfo> classes, REFCLSID clsid, REFIID iid,
                                   void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    const CComClassInfo* info = nullptr;
    for (const CComClassInfo& candidate : classes)
    {
        if (*candidate.clsid == clsid)
        {
            info = &candidate;
            break;
        }
    }
    if (info == nullptr)
    {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    std::lock_guard<std::mutex> guard(m_factoryLock);
    IClassFactory* factory = nullptr;
    for (auto& [cachedClsid, cached] : m_factories)
    {
        if (cachedClsid == clsid)
        {
            factory = cached;
            break;
        }
    }
    if (factory == nullptr)
    {
        HRESULT hr = info->createFactory(IClassFactory::Iid, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
        {
            return hr;
        }
        try
        {
            m_factories.emplace_back(clsid, factory);
        }
        catch (...)
        {
            factory->Release();
            return E_OUTOFMEMORY;
        }
    }
    return factory->QueryInterface(iid, object);
}

HRESULT CComModule::RegisterServer(std::span<const CComClassInfo> classes)
{
    std::string path;
    HRESULT hr = GetModulePath(path);
    for (const CComClassInfo& info : classes)
    {
        if (FAILED(hr))
        {
            break;
        }
        hr = ComRegisterClass(info, path.c_str());
    }
    return hr;
}

HRESULT CComModule::UnregisterServer(std::span<const CComClassInfo> classes)
{
    for (const CComClassInfo& info : classes)
    {
        HRESULT hr = ComUnregisterClass(info);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CComModule::GetModulePath(std::string& path) const
{
    // Any address inside this module names it: this object is one.
    Dl_info info{};
    if (dladdr(this, &info) == 0 || info.dli_fname == nullptr)
    {
        return E_FAIL;
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
    {
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length <= 0)
        {
            return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(errno));
        }
        resolved[length] = '\0';
    }
    path = resolved;
    return S_OK;
}

CComModule& ThisModule()
{
    static CComModule module;
    return module;
}

HRESULT CComClassFactoryBase::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == IUnknown::Iid || iid == IClassFactory::Iid)
    {
        AddRef();
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Every reference but the first (the module cache's) holds a module lock.
// The lock is taken before the reference exists and given back after it is
// gone, so the lock count never says 0 while a client holds the factory.
// The cache gives its reference back only when the module goes, after every
// client's; that Release reaches 0 and has no lock to give back.
ULONG CComClassFactoryBase::AddRef()
{
    ThisModule().Lock();
    return static_cast<ULONG>(m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG CComClassFactoryBase::Release()
{
    LONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        delete this;
    }
    else
    {
        ThisModule().Unlock();
    }
    return static_cast<ULONG>(count);
}

HRESULT CComClassFactoryBase::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    try
    {
        return m_create(outer, iid, object);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CComClassFactoryBase::LockServer(BOOL lock)
{
    if (lock != 0)
    {
        ThisModule().Lock();
    }
    else
    {
        ThisModule().Unlock();
    }
    return S_OK;
}

HRESULT CComClassFactoryBase::Create(FCreate create, REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (!(iid == IUnknown::Iid || iid == IClassFactory::Iid))
    {
        return E_NOINTERFACE;
    }
    try
    {
        // Born with the module cache's reference, which holds no lock.
        *object = static_cast<IClassFactory*>(new CComClassFactoryBase(create));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
