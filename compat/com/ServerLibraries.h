#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"
#include "compat/com/HResult.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The in-process server libraries the process has loaded, by their real
// path. A library is loaded once and stays loaded until CoFreeUnusedLibraries
// finds that its DllCanUnloadNow allows it; it is never unloaded while a
// class object is being fetched from it.
class CServerLibraries
{
public:
    static CServerLibraries& Instance();

    // Loads the library when needed and asks its DllGetClassObject.
    HRESULT GetClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object);
    void FreeUnused(std::chrono::milliseconds delay);

    // Opens a library without keeping it, for registration, and runs one of
    // its exports that take no arguments.
    static HRESULT RunExport(const char* path, const char* exportName);

private:
    using FGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    using FCanUnloadNow = HRESULT (*)();

    struct SLibrary
    {
        std::string path;
        void* handle = nullptr;
        FGetClassObject getClassObject = nullptr;
        FCanUnloadNow canUnloadNow = nullptr;
        int fetching = 0; // class objects being fetched right now
        std::optional<std::chrono::steady_clock::time_point> idleSince;
    };

    CServerLibraries() = default;
    static HRESULT Open(const std::string& path, void*& handle);

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<SLibrary>> m_libraries;
};
