#include "shared/platform/Win32InstanceTrigger.h"

#include <chrono>

bool CWin32InstanceTrigger::Wait(std::int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0)
    {
        m_changed.wait(lock, [this] { return m_pending; });
    }
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_pending; }))
    {
        return false;
    }
    m_pending = false;
    return true;
}

void CWin32InstanceTrigger::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = true;
    m_changed.notify_one();
}
