#pragma once

#include "framework/ui_framework/RefIdentifiable.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/HashMap.h"
#include "shared/system/ElementType.h"
#include "shared/system/ISystem.h"

#include <cstdint>
#include <memory>
#include <mutex>

// The object registry: maps an object's id to the allocator that produces the object, and holds the
// core services of the module that created it.
//
// The map has its own lock; allocators run outside it, so an allocator may look things up itself.
// The service slots are not locked: the host fills them during start-up, before other threads use
// the registry.
class CSystem : public CRefIdentifiable, public ISystem
{
public:
    static constexpr std::int32_t kId = 4612;

    // Clears the module's current-registry pointer; the creator sets it to the new registry.
    CSystem();
    ~CSystem() override;

    // Creates the error manager, the settings manager and the file manager once; the module's
    // current registry must be set, since the settings manager takes its platform factory.
    void Initialize() override;
    // Refused (E_FAIL, handled under "Logic.General") before Initialize and for an id already
    // registered. Without an allocator the object itself is handed out by every lookup.
    HRESULT RegisterObject(std::int32_t id, const char* name, IAllocator* allocator,
                           bool addUIState) override;
    HRESULT RegisterObject(IRefIdentifiable* object, IAllocator* allocator, bool addUIState) override;
    HRESULT UnregisterObject(std::int32_t id, const char* name) override;
    HRESULT UnregisterObject(IIdentity* object) override;
    // Goes through the module's current registry; names play no part in a lookup.
    IRefIdentifiable* GetObject(std::int32_t id, const char* name) override;
    IRefIdentifiable* GetObject(const IIdentity* identity) override;
    IOp* GetOp(std::int32_t id, const char* name) override;

    void SetApp(IApp* app) override;
    IApp* GetApp() override;
    void SetUIController(IUIController* controller) override;
    CRefPtr<IUIController> GetUIController() override;
    void SetOpRunner(IOpRunner* runner) override;
    CRefPtr<IOpRunner> GetOpRunner() override;
    void SetPlatformFactory(IPlatformFactory* factory) override;
    CRefPtr<IPlatformFactory> GetPlatformFactory() override;
    void SetErrorManager(IErrorManager* manager) override;
    CRefPtr<IErrorManager> GetErrorManager() override;
    void SetPathManager(IPathManager* manager) override;
    CRefPtr<IPathManager> GetPathManager() override;
    void SetSettingsManager(ISettingsManager* manager) override;
    CRefPtr<ISettingsManager> GetSettingsManager() override;
    void SetFileManager(IPlatformFileManager* manager) override;
    CRefPtr<IPlatformFileManager> GetFileManager() override;
    void SetDebugOutput(IDebugOutput* output) override;
    CRefPtr<IDebugOutput> GetDebugOutput() override;
    void SetImageManager(IImageManager* manager) override;
    CRefPtr<IImageManager> GetImageManager() override;

private:
    using RegistryMap = HashMap<std::uint32_t, CRefPtr<IAllocator>>;

    CRefPtr<IPlatformFactory> m_platformFactory;
    // Null when it could not be built; every registry operation then fails.
    std::unique_ptr<RegistryMap> m_registry;
    // Makes the duplicate check and the insertion of one registration a single step.
    std::mutex m_registerGuard;
    IApp* m_app = nullptr;
    CRefPtr<IUIController> m_uiController;
    CRefPtr<IOpRunner> m_opRunner;
    CRefPtr<IErrorManager> m_errorManager;
    CRefPtr<IPathManager> m_pathManager;
    CRefPtr<ISettingsManager> m_settingsManager;
    CRefPtr<IPlatformFileManager> m_fileManager;
    CRefPtr<IDebugOutput> m_debugOutput;
    CRefPtr<IImageManager> m_imageManager;
    bool m_initialized = false;
};

// The model element type of a number the model store passed: 1 to 4 give themselves, any other
// value vxUnknownElementType.
eVXElementType ConvertElementType(std::int32_t type);
