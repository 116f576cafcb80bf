#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IEvent.h"
#include "framework/ui_framework/RefIdentifiable.h"

#include <atomic>
#include <memory>

class IPlatformInfiniteLock;
class IPlatformTrigger;

// The implementation of IEvent: the pending count under a lock and a completion trigger that, once
// set, stays set. An event completes once; post a new event each time.
//
// Events are made once the registry and its platform factory exist; without them the event has no
// trigger and lock and is not to be posted.
class ORVELLE_API CEvent : public virtual CRefIdentifiable, public virtual IEvent
{
public:
    CEvent();
    // A null name names the event by its id in decimal.
    CEvent(std::int32_t id, const char* name);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    ~CEvent() override;

    // Does nothing: events handle no visit of their own.
    HRESULT VisitState(IState* state) override;
    std::int32_t AddPending() override;
    std::int32_t ReleasePending() override;
    void Complete() override;
    HRESULT WaitForCompletion(std::int32_t waitMs) override;
    bool SetSynchronized(bool synchronized) override;
    bool IsSynchronized() override;

protected:
    // The identity is a shared base: a derived event names itself here, whoever constructs the base.
    void SetIdentity(std::int32_t id, const char* name);
    // E_FAIL without a platform factory; the event then has no trigger and lock.
    HRESULT CreateSyncObjects();

private:
    std::unique_ptr<IPlatformTrigger> m_completionTrigger;
    // Guards m_pendingCount.
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::int32_t m_pendingCount = 0;
    std::atomic<bool> m_synchronized{true};
};
