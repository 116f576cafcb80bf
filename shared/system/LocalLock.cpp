#include "shared/system/LocalLock.h"

#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/system/Error.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "LocalLock";
}

CLocalLock::CLocalLock(IPlatformInfiniteLock* section, bool lockNow, bool alreadyHeld) : m_section(section)
{
    VALIDATE_POINTER_VX_v2(m_section, 1);
    if (lockNow)
    {
        if (!alreadyHeld)
        {
            m_section->Lock();
        }
        m_held = true;
    }
    else
    {
        m_held = alreadyHeld;
    }
}

CLocalLock::~CLocalLock()
{
    if (!m_held)
    {
        return;
    }
    try
    {
        if (m_section)
        {
            m_section->Unlock();
        }
        else if (m_lock)
        {
            m_lock->Unlock();
        }
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Error in method ~CLocalLock()"));
    }
}

HRESULT CLocalLock::Lock(IPlatformLock* lock, bool lockNow, std::int32_t timeoutMs)
{
    m_lock = lock;
    m_timeoutMs = timeoutMs;
    if (!lockNow)
    {
        return S_OK;
    }
    // Held before the wait: should the wait raise (an abandoned mutex, which the caller then owns),
    // the end of the scope still gives the mutex back.
    m_held = true;
    if (m_lock && !m_lock->Lock(m_timeoutMs))
    {
        m_held = false;
        CError::HandleAndDelete(NewError<CError>(nullptr, kFile, __LINE__, "Error setting lock, %u",
                                                 static_cast<unsigned>(m_timeoutMs)),
                                eSeveritySilent, "Lock");
        return E_FAIL;
    }
    return S_OK;
}
