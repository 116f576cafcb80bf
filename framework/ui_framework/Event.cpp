#include "framework/ui_framework/Event.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformTrigger.h"
#include "shared/system/Error.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "Event";

void ReportFailure(int line, const std::string& message, std::int32_t severity, const char* topic,
                   EUnknownText unknown)
{
    CError::HandleAndDelete(
        WrapCurrentError<CError>(kFile, line, message.c_str(), EComText::AppendAfterTwoBlanks, unknown),
        severity, topic);
}
} // namespace

CEvent::CEvent()
{
    CreateSyncObjects();
}

CEvent::CEvent(std::int32_t id, const char* name) : CRefIdentifiable(id, name)
{
    SetIdentity(id, name);
    CreateSyncObjects();
}

CEvent::~CEvent() = default;

void CEvent::SetIdentity(std::int32_t id, const char* name)
{
    static_cast<CIdentity&>(*this) = CIdentity(id, name);
}

HRESULT CEvent::CreateSyncObjects()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        if (!factory)
        {
            return E_FAIL;
        }
        m_completionTrigger = factory->CreateEvent();
        VALIDATE_POINTER_VX_v2(m_completionTrigger.get(), 1);
        m_completionTrigger->Reset();
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        return S_OK;
    }
    catch (...)
    {
        ReportFailure(__LINE__, FormatText("Error initializing event: %d.", GetId()), eSeverityBug,
                      "Logic.Event", EUnknownText::Long);
        return E_FAIL;
    }
}

HRESULT CEvent::VisitState(IState*)
{
    return S_OK;
}

std::int32_t CEvent::AddPending()
{
    try
    {
        CLocalLock guard(m_lock.get());
        return ++m_pendingCount;
    }
    catch (...)
    {
        ReportFailure(__LINE__, "Event unable to recognize that it is consumed.", eSeveritySilent,
                      "Logic.General", EUnknownText::Short);
        return 0;
    }
}

std::int32_t CEvent::ReleasePending()
{
    try
    {
        {
            CLocalLock guard(m_lock.get());
            if (--m_pendingCount > 0)
            {
                return m_pendingCount;
            }
        }
        // Completion runs outside the lock: it wakes posters, who may look at the count at once.
        Complete();
        CLocalLock guard(m_lock.get());
        return m_pendingCount;
    }
    catch (...)
    {
        ReportFailure(__LINE__, "Event unable to recognize that it is accepted.", eSeveritySilent,
                      "Logic.General", EUnknownText::Short);
        return 0;
    }
}

void CEvent::Complete()
{
    {
        CLocalLock guard(m_lock.get());
        m_pendingCount = 0;
    }
    if (m_completionTrigger)
    {
        m_completionTrigger->Set();
    }
}

HRESULT CEvent::WaitForCompletion(std::int32_t waitMs)
{
    try
    {
        {
            CLocalLock guard(m_lock.get());
            if (m_pendingCount < 1)
            {
                return S_OK;
            }
        }
        if (!m_completionTrigger)
        {
            return E_FAIL;
        }
        return m_completionTrigger->Wait(waitMs) ? S_OK : E_FAIL;
    }
    catch (...)
    {
        ReportFailure(__LINE__, FormatText("Error waiting for an event to finish.  Time Waited: %d.", waitMs),
                      eSeverityBug, "Logic.Event", EUnknownText::Long);
        return E_FAIL;
    }
}

bool CEvent::SetSynchronized(bool synchronized)
{
    m_synchronized = synchronized;
    return synchronized;
}

bool CEvent::IsSynchronized()
{
    return m_synchronized;
}
