#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"
#include "framework/ui_framework/RefPtr.h"

class IAllocator;
class IApp;
class IDebugOutput;
class IErrorManager;
class IImageManager;
class IOp;
class IOpRunner;
class IPathManager;
class IPlatformFactory;
class IPlatformFileManager;
class ISettingsManager;
class IUIController;

// Result codes of the object registry and the module helpers.
constexpr HRESULT kNullObjectGiven = MakeHResult(0x8000422Bu);
constexpr HRESULT kNoCurrentRegistry = MakeHResult(0x80014106u);

// The object registry: maps ids to allocators and holds the services every module needs.
class ORVELLE_API ISystem : public virtual IRefIdentifiable
{
public:
    virtual void Initialize() = 0;
    virtual HRESULT RegisterObject(std::int32_t id, const char* name, IAllocator* allocator, bool addUIState) = 0;
    virtual HRESULT RegisterObject(IRefIdentifiable* object, IAllocator* allocator, bool addUIState) = 0;
    virtual HRESULT UnregisterObject(std::int32_t id, const char* name) = 0;
    virtual HRESULT UnregisterObject(IIdentity* object) = 0;
    // One reference for the caller, or null.
    virtual IRefIdentifiable* GetObject(std::int32_t id, const char* name) = 0;
    virtual IRefIdentifiable* GetObject(const IIdentity* identity) = 0;
    virtual IOp* GetOp(std::int32_t id, const char* name) = 0;

    // The application object is held without a reference.
    virtual void SetApp(IApp* app) = 0;
    virtual IApp* GetApp() = 0;
    virtual void SetUIController(IUIController* controller) = 0;
    virtual CRefPtr<IUIController> GetUIController() = 0;
    virtual void SetOpRunner(IOpRunner* runner) = 0;
    virtual CRefPtr<IOpRunner> GetOpRunner() = 0;
    virtual void SetPlatformFactory(IPlatformFactory* factory) = 0;
    virtual CRefPtr<IPlatformFactory> GetPlatformFactory() = 0;
    virtual void SetErrorManager(IErrorManager* manager) = 0;
    virtual CRefPtr<IErrorManager> GetErrorManager() = 0;
    virtual void SetPathManager(IPathManager* manager) = 0;
    virtual CRefPtr<IPathManager> GetPathManager() = 0;
    virtual void SetSettingsManager(ISettingsManager* manager) = 0;
    virtual CRefPtr<ISettingsManager> GetSettingsManager() = 0;
    virtual void SetFileManager(IPlatformFileManager* manager) = 0;
    virtual CRefPtr<IPlatformFileManager> GetFileManager() = 0;
    virtual void SetDebugOutput(IDebugOutput* output) = 0;
    virtual CRefPtr<IDebugOutput> GetDebugOutput() = 0;
    virtual void SetImageManager(IImageManager* manager) = 0;
    virtual CRefPtr<IImageManager> GetImageManager() = 0;
};
