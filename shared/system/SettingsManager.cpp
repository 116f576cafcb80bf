#include "shared/system/SettingsManager.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/system/Error.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "SettingsManager";
}

CSettingsManager::CSettingsManager()
{
    CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
    if (!factory)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__, "Unable to get platform factory");
    }
    m_mutex = factory->CreateMutex();
    VALIDATE_POINTER_VX_v2(m_mutex.get(), 1);
}

CSettingsManager::~CSettingsManager() = default;

IPlatformLock* CSettingsManager::Lock(std::int32_t milliseconds)
{
    VALIDATE_POINTER_VX_v2(m_mutex.get(), 1);
    try
    {
        return m_mutex->Lock(milliseconds) ? m_mutex.get() : nullptr;
    }
    catch (CError* abandoned)
    {
        // A thread ended while it held the mutex; the caller owns it now. Settings files are
        // replaced whole by renaming, so the dead owner cannot have left a torn file behind.
        CError::HandleAndDelete(
            NewError<CError>(abandoned, kFile, __LINE__,
                             "The settings mutex was abandoned by its owner and taken over."),
            eSeveritySilent, "SettingsINI");
        return m_mutex.get();
    }
}
