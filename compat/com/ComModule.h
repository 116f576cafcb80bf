#pragma once

#include "compat/Export.h"
#include "compat/com/ComClassInfo.h"
#include "compat/com/ComTypes.h"
#include "compat/com/IClassFactory.h"

#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The module state of one COM server library: its lock count, which decides
// when the library may be unloaded, and its cached class factories. Every
// module that links the helpers has its own (see ThisModule).
//
// The lock count rises for each live object, each LockServer(TRUE) and each
// reference a client holds to a class factory; the module cache's own
// reference does not count. Each rises before the thing it counts exists
// and falls after it is gone, so the count is never 0 while one is held.
class CComModule
{
public:
    CComModule() = default;
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;
    ~CComModule();

    void Lock() { m_lockCount.fetch_add(1, std::memory_order_acq_rel); }
    void Unlock() { m_lockCount.fetch_sub(1, std::memory_order_acq_rel); }
    LONG GetLockCount() const { return m_lockCount.load(std::memory_order_acquire); }

    // DllGetClassObject: one factory per class, made on first request.
    HRESULT GetClassObject(std::span<const CComClassInfo> classes, REFCLSID clsid, REFIID iid, void** object);
    // DllCanUnloadNow: S_OK when the lock count is 0, else S_FALSE.
    HRESULT CanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    // DllRegisterServer/DllUnregisterServer for every class of the table, in
    // table order; the first failure ends the call (classes done before stay).
    HRESULT RegisterServer(std::span<const CComClassInfo> classes);
    HRESULT UnregisterServer(std::span<const CComClassInfo> classes);

    // The absolute path of the library (or program) this module is part of.
    HRESULT GetModulePath(std::string& path) const;

private:
    std::atomic<LONG> m_lockCount{0};
    std::mutex m_factoryLock;
    std::vector<std::pair<CLSID, IClassFactory*>> m_factories;
};

// The module of the library (or program) that calls it: each shared library
// links its own hidden copy of this function.
CComModule& ThisModule();

// Holds a module lock for as long as it lives; a first base, so that the lock
// is given back last.
class CComModuleLock
{
public:
    CComModuleLock() { ThisModule().Lock(); }
    CComModuleLock(const CComModuleLock&) = delete;
    CComModuleLock& operator=(const CComModuleLock&) = delete;
    ~CComModuleLock() { ThisModule().Unlock(); }
};

// The four exports of a server, served from its class table:
//
//   constexpr CComClassInfo kClasses[] = {ComClass<CModel>({.progId = "VXModel.Model.2", ...})};
//   ORVELLE_COM_SERVER(kClasses)
#define ORVELLE_COM_SERVER(classTable)                                                                       \
    ORVELLE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)                      \
    {                                                                                                        \
        return ThisModule().GetClassObject(classTable, clsid, iid, object);                                  \
    }                                                                                                        \
    ORVELLE_EXPORT HRESULT DllCanUnloadNow()                                                                 \
    {                                                                                                        \
        return ThisModule().CanUnloadNow();                                                                  \
    }                                                                                                        \
    ORVELLE_EXPORT HRESULT DllRegisterServer()                                                               \
    {                                                                                                        \
        return ThisModule().RegisterServer(classTable);                                                      \
    }                                                                                                        \
    ORVELLE_EXPORT HRESULT DllUnregisterServer()                                                             \
    {                                                                                                        \
        return ThisModule().UnregisterServer(classTable);                                                    \
    }
