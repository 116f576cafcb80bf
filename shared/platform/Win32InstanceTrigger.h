#pragma once

#include "shared/platform/IPlatformInstanceTrigger.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Auto-reset event over a mutex and a condition variable.
class CWin32InstanceTrigger : public IPlatformInstanceTrigger
{
public:
    CWin32InstanceTrigger() = default;
    CWin32InstanceTrigger(const CWin32InstanceTrigger&) = delete;
    CWin32InstanceTrigger& operator=(const CWin32InstanceTrigger&) = delete;
    ~CWin32InstanceTrigger() override = default;

    bool Wait(std::int32_t timeoutMs) override;
    void Set() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pending = false;
};
