#include "compat/com/ServerLibraries.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

CServerLibraries& CServerLibraries::Instance()
{
    // Never destroyed: libraries stay mapped until the process ends.
    static CServerLibraries* libraries = new CServerLibraries;
    return *libraries;
}

HRESULT CServerLibraries::Open(const std::string& path, void*& handle)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        return HRESULT_MOD_NOT_FOUND;
    }
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? S_OK : HRESULT_BAD_EXE_FORMAT;
}

HRESULT CServerLibraries::GetClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object)
{
    if (path.empty() || path.front() != '/')
    {
        return CO_E_DLLNOTFOUND;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
    {
        return errno == ENOENT || errno == ENOTDIR ? HRESULT_MOD_NOT_FOUND : CO_E_DLLNOTFOUND;
    }
    SLibrary* library = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (const auto& loaded : m_libraries)
        {
            if (loaded->path == resolved)
            {
                library = loaded.get();
                break;
            }
        }
        if (library == nullptr)
        {
            void* handle = nullptr;
            HRESULT hr = Open(resolved, handle);
            if (FAILED(hr))
            {
                return hr;
            }
            auto getClassObject = reinterpret_cast<FGetClassObject>(dlsym(handle, "DllGetClassObject"));
            if (getClassObject == nullptr)
            {
                dlclose(handle);
                return CO_E_ERRORINDLL;
            }
            auto created = std::make_unique<SLibrary>();
            created->path = resolved;
            created->handle = handle;
            created->getClassObject = getClassObject;
            created->canUnloadNow = reinterpret_cast<FCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
            library = created.get();
            m_libraries.push_back(std::move(created));
        }
        ++library->fetching;
        library->idleSince.reset();
    }
    HRESULT hr = E_UNEXPECTED;
    try
    {
        hr = library->getClassObject(clsid, iid, object);
    }
    catch (...)
    {
        hr = E_UNEXPECTED;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    --library->fetching;
    return hr;
}

void CServerLibraries::FreeUnused(std::chrono::milliseconds delay)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto now = std::chrono::steady_clock::now();
    for (auto it = m_libraries.begin(); it != m_libraries.end();)
    {
        SLibrary& library = **it;
        // A library without DllCanUnloadNow cannot say it is unused.
        bool unused =
            library.fetching == 0 && library.canUnloadNow != nullptr && library.canUnloadNow() == S_OK;
        if (!unused)
        {
            library.idleSince.reset();
            ++it;
            continue;
        }
        if (delay.count() > 0 && (!library.idleSince || now - *library.idleSince < delay))
        {
            if (!library.idleSince)
            {
                library.idleSince = now;
            }
            ++it;
            continue;
        }
        dlclose(library.handle);
        it = m_libraries.erase(it);
    }
}

HRESULT CServerLibraries::RunExport(const char* path, const char* exportName)
{
    if (path == nullptr || path[0] != '/')
    {
        return E_INVALIDARG;
    }
    void* handle = nullptr;
    HRESULT hr = Open(path, handle);
    if (FAILED(hr))
    {
        return hr;
    }
    auto function = reinterpret_cast<FCanUnloadNow>(dlsym(handle, exportName));
    if (function == nullptr)
    {
        hr = CO_E_ERRORINDLL;
    }
    else
    {
        try
        {
            hr = function();
        }
        catch (...)
        {
            hr = E_UNEXPECTED;
        }
    }
    // The library stays mapped when CoCreateInstance holds it too.
    dlclose(handle);
    return hr;
}
