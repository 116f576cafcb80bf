#include "shared/system/SystemHelpers.h"

#include "framework/ui_framework/IOpRunner.h"
#include "framework/ui_framework/IUIController.h"
#include "shared/imaging/IImageManager.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/ISystem.h"

#include <mutex>

namespace
{
// One per module: every module compiles its own copy of the core with hidden visibility.
std::mutex g_currentLock;
ISystem* g_current = nullptr;

// Reads the pointer and takes a reference in one step, so that a host replacing the registry
// cannot free it under a reader.
CRefPtr<ISystem> Current()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    return CRefPtr<ISystem>::FromBorrowed(g_current);
}

template <class Result, class Call> Result WithRegistry(Result empty, Call call)
{
    CRefPtr<ISystem> system = Current();
    if (!system)
    {
        return empty;
    }
    VALIDATE_POINTER_VX_v2(system.Get(), 1);
    return call(*system);
}
} // namespace

void SystemSetCurrentRegistry(ISystem* system)
{
    if (system)
    {
        system->AddRef();
    }
    ISystem* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_currentLock);
        old = g_current;
        g_current = system;
    }
    if (old)
    {
        old->Release();
    }
}

CRefPtr<ISystem> SystemGetCurrentRegistry()
{
    return Current();
}

void SystemInitialize()
{
    if (CRefPtr<ISystem> system = Current())
    {
        system->Initialize();
    }
}

HRESULT SystemRegisterObject(IRefIdentifiable* object, IAllocator* allocator, bool addUIState)
{
    return WithRegistry(kNoCurrentRegistry,
                        [&](ISystem& system) { return system.RegisterObject(object, allocator, addUIState); });
}

HRESULT SystemRegisterAllocator(std::int32_t id, const char* name, IAllocator* allocator, bool addUIState)
{
    return WithRegistry(kNoCurrentRegistry,
                        [&](ISystem& system) { return system.RegisterObject(id, name, allocator, addUIState); });
}

HRESULT SystemUnregisterObject(std::int32_t id, const char* name)
{
    return WithRegistry(kNoCurrentRegistry, [&](ISystem& system) { return system.UnregisterObject(id, name); });
}

HRESULT SystemUnregisterInstance(IIdentity* object)
{
    return WithRegistry(kNoCurrentRegistry, [&](ISystem& system) { return system.UnregisterObject(object); });
}

IRefIdentifiable* SystemGetObject(std::int32_t id, const char* name)
{
    return WithRegistry<IRefIdentifiable*>(nullptr, [&](ISystem& system) { return system.GetObject(id, name); });
}

#define ORVELLE_SERVICE_HELPER(Helper, Interface, Getter)                                                        \
    CRefPtr<Interface> Helper()                                                                                   \
    {                                                                                                             \
        CRefPtr<ISystem> system = Current();                                                                      \
        if (!system)                                                                                              \
        {                                                                                                         \
            return {};                                                                                            \
        }                                                                                                         \
        return system->Getter();                                                                                  \
    }

ORVELLE_SERVICE_HELPER(SystemGetPlatformFactory, IPlatformFactory, GetPlatformFactory)
ORVELLE_SERVICE_HELPER(SystemGetErrorManager, IErrorManager, GetErrorManager)
ORVELLE_SERVICE_HELPER(SystemGetDebugOutput, IDebugOutput, GetDebugOutput)
ORVELLE_SERVICE_HELPER(SystemGetPathManager, IPathManager, GetPathManager)
ORVELLE_SERVICE_HELPER(SystemGetSettingsManager, ISettingsManager, GetSettingsManager)
ORVELLE_SERVICE_HELPER(SystemGetFileManager, IPlatformFileManager, GetFileManager)
ORVELLE_SERVICE_HELPER(SystemGetUIController, IUIController, GetUIController)
ORVELLE_SERVICE_HELPER(SystemGetImageManager, IImageManager, GetImageManager)
ORVELLE_SERVICE_HELPER(SystemGetOpRunner, IOpRunner, GetOpRunner)
