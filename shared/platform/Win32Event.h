#pragma once

#include "shared/platform/IPlatformTrigger.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Manual-reset event over a mutex and a condition variable.
class CWin32Event : public IPlatformTrigger
{
public:
    CWin32Event() = default;
    CWin32Event(const CWin32Event&) = delete;
    CWin32Event& operator=(const CWin32Event&) = delete;
    // Releases every thread still waiting (their Wait returns true) before the event goes away.
    ~CWin32Event() override;

    bool Wait(std::int32_t timeoutMs) override;
    void Reset() override;
    void Set() override;

    // How many threads are inside Wait: for diagnostics and tests.
    std::int32_t GetWaiterCount();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
    bool m_closing = false;
    std::int32_t m_waiters = 0;
};
