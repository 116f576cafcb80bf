#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IBoolPlatformCounter.h"
#include "shared/platform/IPlatformCounter.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformInstanceTrigger.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/platform/IPlatformTrigger.h"

#include <memory>

class IPlatformThread;
class IPlatformFileManager;
class IPlatformDateTime;
class IPlatformRegistry;
class IPlatformSystemInfo;
class IPlatformHttp;
class IPlatformWebFactory;
class IText;

// The one place where operating-system objects are made.
//  - The six synchronisation objects are plain objects owned by the caller; null when memory runs
//    out.
//  - The reference-counted objects come back as raw pointers carrying one reference for the
//    caller (adopt them into a CRefPtr); null when memory runs out or the object is not available.
class ORVELLE_API IPlatformFactory : public virtual IRefCounted
{
public:
    // Manual-reset event, created non-signalled.
    virtual std::unique_ptr<IPlatformTrigger> CreateEvent() = 0;
    // Auto-reset event, created non-signalled.
    virtual std::unique_ptr<IPlatformInstanceTrigger> CreateInstanceTrigger() = 0;
    // Re-entrant mutex with time-outs.
    virtual std::unique_ptr<IPlatformLock> CreateMutex() = 0;
    // Re-entrant critical section.
    virtual std::unique_ptr<IPlatformInfiniteLock> CreateInfiniteLock() = 0;
    virtual std::unique_ptr<IPlatformCounter> CreateCounter() = 0;
    virtual std::unique_ptr<IBoolPlatformCounter> CreateBoolCounter() = 0;
    // A thread object carrying the next thread number of this module.
    virtual IPlatformThread* CreateThread() = 0;
    virtual IPlatformFileManager* CreateFileManager() = 0;
    // Writes a new random GUID as 36 lower-case hexadecimal characters with hyphens, no braces.
    virtual void CreateGuid(IText& text) = 0;
    virtual IPlatformDateTime* CreateDateTime() = 0;
    virtual IPlatformRegistry* CreateRegistry() = 0;
    virtual IPlatformSystemInfo* CreateSystemInfo() = 0;
    // Made by the attached web factory; null while none is attached.
    virtual IPlatformHttp* CreateHttp() = 0;
    // Attaches a web factory (the factory takes its own reference), replacing a previous one;
    // null detaches.
    virtual void SetWebFactory(IPlatformWebFactory* webFactory) = 0;
};
