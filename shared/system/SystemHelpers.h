#pragma once

#include "compat/com/HResult.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IAllocator;
class IDebugOutput;
class IErrorManager;
class IIdentity;
class IImageManager;
class IOpRunner;
class IPathManager;
class IPlatformFactory;
class IPlatformFileManager;
class IRefIdentifiable;
class ISettingsManager;
class ISystem;
class IUIController;

// Every module (program, shared library, plug-in) keeps one pointer to its current object registry.
// The helpers below reach the registry's services through it and give empty results without one.
// Each holds a reference to the registry for the duration of the call.

// Takes a reference to the new registry (may be null) and gives back the one to the old.
void SystemSetCurrentRegistry(ISystem* system);
CRefPtr<ISystem> SystemGetCurrentRegistry();

void SystemInitialize();
HRESULT SystemRegisterObject(IRefIdentifiable* object, IAllocator* allocator, bool addUIState);
HRESULT SystemRegisterAllocator(std::int32_t id, const char* name, IAllocator* allocator, bool addUIState);
HRESULT SystemUnregisterObject(std::int32_t id, const char* name);
HRESULT SystemUnregisterInstance(IIdentity* object);
// One reference for the caller, or null.
IRefIdentifiable* SystemGetObject(std::int32_t id, const char* name);

CRefPtr<IPlatformFactory> SystemGetPlatformFactory();
CRefPtr<IErrorManager> SystemGetErrorManager();
CRefPtr<IDebugOutput> SystemGetDebugOutput();
CRefPtr<IPathManager> SystemGetPathManager();
CRefPtr<ISettingsManager> SystemGetSettingsManager();
CRefPtr<IPlatformFileManager> SystemGetFileManager();
CRefPtr<IUIController> SystemGetUIController();
CRefPtr<IImageManager> SystemGetImageManager();
CRefPtr<IOpRunner> SystemGetOpRunner();
