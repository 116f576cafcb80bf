#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformWebFactory.h"
#include "shared/platform/Singleton.h"

#include <memory>
#include <mutex>

// The module's platform factory ("Platform Factory"). Reach it through the object registry, or
// through CPlatformFactory::GetSingleton where there is none.
class CPlatformFactory : public CRefCounted,
                         public CSingleton<CPlatformFactory, IPlatformFactory>,
                         public IPlatformFactory
{
public:
    CPlatformFactory();
    ~CPlatformFactory() override;

    // The factory of the module's current registry, or this module's own where there is none.
    static CRefPtr<IPlatformFactory> GetCurrentOrSingleton();

    std::unique_ptr<IPlatformTrigger> CreateEvent() override;
    std::unique_ptr<IPlatformInstanceTrigger> CreateInstanceTrigger() override;
    std::unique_ptr<IPlatformLock> CreateMutex() override;
    std::unique_ptr<IPlatformInfiniteLock> CreateInfiniteLock() override;
    std::unique_ptr<IPlatformCounter> CreateCounter() override;
    std::unique_ptr<IBoolPlatformCounter> CreateBoolCounter() override;
    IPlatformThread* CreateThread() override;
    IPlatformFileManager* CreateFileManager() override;
    void CreateGuid(IText& text) override;
    IPlatformDateTime* CreateDateTime() override;
    IPlatformRegistry* CreateRegistry() override;
    IPlatformSystemInfo* CreateSystemInfo() override;
    IPlatformHttp* CreateHttp() override;
    void SetWebFactory(IPlatformWebFactory* webFactory) override;

private:
    // Serialises the creation of threads (and so their numbers) and of file managers; null when it
    // could not be created, and the factory then works without it.
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::mutex m_webFactoryGuard;
    CRefPtr<IPlatformWebFactory> m_webFactory;
};
