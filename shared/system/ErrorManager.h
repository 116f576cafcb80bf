#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/RefPtrStringIndex.h"
#include "shared/datastructures/RefPtrValue.h"
#include "shared/system/IErrorManager.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The one place a handled error goes: it looks the error's topic name up among the registered
// topics and passes error, severity, topic and topic id to its single observer. Without an
// observer a handled error goes nowhere. HandleError may run on any thread.
class CErrorManager : public IErrorManager, public CRefCounted
{
public:
    CErrorManager();
    ~CErrorManager() override;

    IErrorObserver* GetObserver() override;
    // Null removes the observer; no reference is taken.
    void SetObserver(IErrorObserver* const& observer) override;
    // A null name registers "Default"; registering a topic again gives it the new id.
    HRESULT RegisterErrorTopic(const char* topic, std::uint32_t id) override;
    // The observer's result, or E_FAIL without one. The error stays the caller's.
    HRESULT HandleError(CError*& error, std::int32_t severity, const char* topic) override;
    // Takes nothing over and does nothing: the cause stays the caller's.
    void RaiseError(CError* cause, std::int32_t code, std::int32_t level, const char* format, ...) override;

    // The id of the topic (exact letter case); an unregistered or null topic gives the id of
    // "Default", or 0 when that is not registered either.
    std::uint32_t LookupErrorTopic(const char* topic);

private:
    using TopicIndex = CRefPtrStringIndex<CRefPtrValue<std::uint32_t>>;

    CRefPtr<TopicIndex> m_topics;
    // Serialises registrations: the index's key vector has no lock of its own. Lookups go to the
    // index's locked map and need no guard.
    std::mutex m_registerGuard;
    std::atomic<IErrorObserver*> m_observer{nullptr};
};
