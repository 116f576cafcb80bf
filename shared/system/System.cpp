#include "shared/system/System.h"

#include "framework/ui_framework/IApp.h"
#include "framework/ui_framework/IOp.h"
#include "framework/ui_framework/IOpRunner.h"
#include "framework/ui_framework/IUIController.h"
#include "framework/ui_framework/IUIState.h"
#include "framework/ui_framework/IUIWindow.h"
#include "framework/ui_framework/Identity.h"
#include "shared/datastructures/HashKey.h"
#include "shared/imaging/IImageManager.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/platform/PathManager.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/Allocator.h"
#include "shared/system/DebugOutput.h"
#include "shared/system/ErrorManager.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SettingsManager.h"
#include "shared/system/StoreAlloc.h"
#include "shared/system/SystemHelpers.h"

namespace
{
constexpr const char* kFile = "System";
constexpr std::uint32_t kBucketCount = 256;
constexpr float kLoadFactor = 0.75f;
constexpr std::uint32_t kHashModulus = 2020;

std::uint32_t HashId(const std::uint32_t& id)
{
    return id % kHashModulus;
}

int SameAllocator(const CRefPtr<IAllocator>& stored, const CRefPtr<IAllocator>& value)
{
    return stored && stored->IsSameId(value.Get());
}

std::uint32_t KeyOf(const IIdentity& identity)
{
    return static_cast<std::uint32_t>(identity.GetId());
}

const char* NameOrNull(const char* name)
{
    return name ? name : "NULL";
}

// Storing the pointer already held changes nothing; otherwise the slot takes a reference to the new
// one and gives back the old one.
template <class Interface> void SetService(CRefPtr<Interface>& slot, Interface* service)
{
    if (service)
    {
        VALIDATE_POINTER_VX_v2(service, 1);
    }
    if (slot.Get() == service)
    {
        return;
    }
    slot = CRefPtr<Interface>::FromBorrowed(service);
}
} // namespace

CSystem::CSystem() : CRefIdentifiable(kId, "System")
{
    SystemSetCurrentRegistry(nullptr);
    try
    {
        m_platformFactory = CPlatformFactory::GetSingleton();
        // The hash function is installed by Initialize; until then every id would share one chain.
        m_registry = std::make_unique<RegistryMap>(kBucketCount, kLoadFactor, nullptr,
                                                   static_cast<RegistryMap::KeyEquality>(&IntKeyEqual),
                                                   &SamePointer<IAllocator>);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Error constructing the system."));
    }
}

CSystem::~CSystem()
{
    try
    {
        m_imageManager.Release();
        m_debugOutput.Release();
        m_fileManager.Release();
        m_settingsManager.Release();
        m_pathManager.Release();
        m_errorManager.Release();
        m_opRunner.Release();
        m_uiController.Release();
        m_registry.reset();
        m_platformFactory.Release();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Error destructing the system."));
    }
}

void CSystem::Initialize()
{
    if (m_initialized)
    {
        return;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(m_registry.get(), 1);
        m_registry->SetHashFunction(&HashId);
        m_registry->SetValueEquality(&SameAllocator);
        m_errorManager = new CErrorManager();
        m_debugOutput = new CDebugOutput();
        m_pathManager = new CPathManager();
        m_settingsManager = new CSettingsManager();
        VALIDATE_POINTER_VX_v2(m_platformFactory.Get(), 1);
        // Null while the platform has no file manager; the slot then stays empty.
        m_fileManager = m_platformFactory->CreateFileManager();
        m_initialized = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error initializing the system.");
    }
}

HRESULT CSystem::RegisterObject(IRefIdentifiable* object, IAllocator* allocator, bool addUIState)
{
    if (!object)
    {
        return kNullObjectGiven;
    }
    try
    {
        CRefPtr<IAllocator> held;
        if (allocator)
        {
            held = CRefPtr<IAllocator>::FromBorrowed(allocator);
        }
        else
        {
            held = new CStoreAlloc(object);
            held->SetName(object->GetName());
        }
        const std::uint32_t key = KeyOf(*object);
        {
            std::lock_guard<std::mutex> guard(m_registerGuard);
            // Before Initialize the map has no hash function; an entry filed then would not be
            // where later lookups search.
            if (!m_initialized)
            {
                throw NewError<CError>(
                    nullptr, kFile, __LINE__,
                    "Error registering object with id: %d and name: %s.  The system has not been "
                    "initialized.",
                    object->GetId(), object->GetName());
            }
            VALIDATE_POINTER_VX_v2(m_registry.get(), 1);
            if (m_registry->Contains(key))
            {
                throw NewError<CError>(
                    nullptr, kFile, __LINE__,
                    "Error registering object with id: %d and name: %s.  An object with this id "
                    "has already been registered with the system.",
                    object->GetId(), object->GetName());
            }
            m_registry->Put(key, held);
        }
        if (addUIState && m_uiController)
        {
            if (IUIState* state = dynamic_cast<IUIState*>(object))
            {
                m_uiController->AddChild(state);
            }
        }
        return S_OK;
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                         "Error registering an object with the system.",
                                                         EComText::WholeMessage, EUnknownText::Short),
                                eSeveritySilent, "Logic.General");
        return E_FAIL;
    }
}

HRESULT CSystem::RegisterObject(std::int32_t id, const char* name, IAllocator* allocator, bool addUIState)
{
    try
    {
        CRefPtr<IRefIdentifiable> placeholder = new CRefIdentifiable(id, name);
        return RegisterObject(placeholder.Get(), allocator, addUIState);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("Error registering object with id: %d and name: %s with the system.", id,
                       NameOrNull(name))
                .c_str()));
        return E_FAIL;
    }
}

HRESULT CSystem::UnregisterObject(IIdentity* object)
{
    if (!object)
    {
        return kNullObjectGiven;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(m_registry.get(), 1);
        // Not under the registration guard: the allocator's release may end an object whose
        // destructor unregisters something itself.
        m_registry->Remove(KeyOf(*object));
        if (m_uiController)
        {
            if (IUIState* state = dynamic_cast<IUIState*>(object))
            {
                m_uiController->ReplaceChild(state, nullptr);
            }
        }
        if (IUIWindow* window = dynamic_cast<IUIWindow*>(object))
        {
            window->SetParentWindow(nullptr);
        }
        return S_OK;
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Error unregistering an object from the system."));
        return E_FAIL;
    }
}

HRESULT CSystem::UnregisterObject(std::int32_t id, const char* name)
{
    try
    {
        CRefPtr<IRefIdentifiable> object = GetObject(id, name);
        return UnregisterObject(static_cast<IIdentity*>(object.Get()));
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("Error unregistering an object with id: %d and name: %s from the system.", id,
                       NameOrNull(name))
                .c_str()));
        return E_FAIL;
    }
}

IRefIdentifiable* CSystem::GetObject(const IIdentity* identity)
{
    if (!identity)
    {
        return nullptr;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(m_registry.get(), 1);
        // Copied out under the map's lock; the allocator then runs outside it.
        CRefPtr<IAllocator> allocator = m_registry->Find(KeyOf(*identity));
        return allocator ? allocator->Allocate() : nullptr;
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "System unable to allocate a registered object."));
        return nullptr;
    }
}

IRefIdentifiable* CSystem::GetObject(std::int32_t id, const char* name)
{
    try
    {
        CRefPtr<ISystem> current = SystemGetCurrentRegistry();
        if (!current)
        {
            return nullptr;
        }
        const CIdentity identity(id, name);
        return current->GetObject(&identity);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("System unable to allocate the registered object with id: %d and name: %s.", id,
                       NameOrNull(name))
                .c_str()));
        return nullptr;
    }
}

IOp* CSystem::GetOp(std::int32_t id, const char* name)
{
    try
    {
        CRefPtr<IRefIdentifiable> object = GetObject(id, name);
        IOp* op = dynamic_cast<IOp*>(object.Get());
        // An object that is no op is released with `object`.
        return op ? CRefPtr<IOp>::FromBorrowed(op).Detach() : nullptr;
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CError>(
                kFile, __LINE__,
                FormatText("Unable to allocate operation: %s with id: %d.", NameOrNull(name), id).c_str(),
                EComText::AppendAfterTwoBlanks, EUnknownText::Long),
            eSeveritySilent, "Logic.General");
        return nullptr;
    }
}

void CSystem::SetApp(IApp* app)
{
    m_app = app;
}

IApp* CSystem::GetApp()
{
    return m_app;
}

void CSystem::SetUIController(IUIController* controller)
{
    SetService(m_uiController, controller);
}

CRefPtr<IUIController> CSystem::GetUIController()
{
    return m_uiController;
}

void CSystem::SetOpRunner(IOpRunner* runner)
{
    SetService(m_opRunner, runner);
}

CRefPtr<IOpRunner> CSystem::GetOpRunner()
{
    return m_opRunner;
}

void CSystem::SetPlatformFactory(IPlatformFactory* factory)
{
    SetService(m_platformFactory, factory);
}

CRefPtr<IPlatformFactory> CSystem::GetPlatformFactory()
{
    return m_platformFactory;
}

void CSystem::SetErrorManager(IErrorManager* manager)
{
    SetService(m_errorManager, manager);
}

CRefPtr<IErrorManager> CSystem::GetErrorManager()
{
    return m_errorManager;
}

void CSystem::SetPathManager(IPathManager* manager)
{
    SetService(m_pathManager, manager);
}

CRefPtr<IPathManager> CSystem::GetPathManager()
{
    return m_pathManager;
}

void CSystem::SetSettingsManager(ISettingsManager* manager)
{
    SetService(m_settingsManager, manager);
}

CRefPtr<ISettingsManager> CSystem::GetSettingsManager()
{
    return m_settingsManager;
}

void CSystem::SetFileManager(IPlatformFileManager* manager)
{
    SetService(m_fileManager, manager);
}

CRefPtr<IPlatformFileManager> CSystem::GetFileManager()
{
    return m_fileManager;
}

void CSystem::SetDebugOutput(IDebugOutput* output)
{
    SetService(m_debugOutput, output);
}

CRefPtr<IDebugOutput> CSystem::GetDebugOutput()
{
    return m_debugOutput;
}

void CSystem::SetImageManager(IImageManager* manager)
{
    SetService(m_imageManager, manager);
}

CRefPtr<IImageManager> CSystem::GetImageManager()
{
    return m_imageManager;
}

eVXElementType ConvertElementType(std::int32_t type)
{
    switch (type)
    {
    case vxFamily:
    case vxScan:
    case vxCurve:
    case vxSurface:
        return static_cast<eVXElementType>(type);
    default:
        return vxUnknownElementType;
    }
}
