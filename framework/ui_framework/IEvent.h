#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"

#include <atomic>
#include <cstdint>

class IState;

// An event: a reference-counted object with an identity that a poster hands to a state of the state
// graph. Each receiving state adds a pending count and releases it when done; the event completes
// when the count drops to 0, which wakes a poster waiting for it.
class ORVELLE_API IEvent : public virtual IRefIdentifiable
{
public:
    // Called by a state that has no acceptor registered for the event's id.
    virtual HRESULT VisitState(IState* state) = 0;
    // One more receiver will handle the event; returns the new count.
    virtual std::int32_t AddPending() = 0;
    // One receiver is done; completes the event when the count drops to 0 or below.
    virtual std::int32_t ReleasePending() = 0;
    virtual void Complete() = 0;
    // S_OK when the event is (or becomes) complete within waitMs; E_FAIL on time-out.
    virtual HRESULT WaitForCompletion(std::int32_t waitMs) = 0;
    // A synchronized event is applied under the receiving state's lock.
    virtual bool SetSynchronized(bool synchronized) = 0;
    virtual bool IsSynchronized() = 0;
    // When set, a state forwarding the event to its active sub-states applies it in each at once,
    // in the applying thread, instead of queueing it.
    virtual void SetDirectAccept(bool directAccept) { m_directAccept = directAccept; }
    virtual bool IsDirectAccept() { return m_directAccept; }

private:
    std::atomic<bool> m_directAccept{false};
};
