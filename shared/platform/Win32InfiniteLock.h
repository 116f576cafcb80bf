#pragma once

#include "shared/platform/IPlatformInfiniteLock.h"

#include <mutex>

// Re-entrant critical section.
class CWin32InfiniteLock : public IPlatformInfiniteLock
{
public:
    CWin32InfiniteLock() = default;
    CWin32InfiniteLock(const CWin32InfiniteLock&) = delete;
    CWin32InfiniteLock& operator=(const CWin32InfiniteLock&) = delete;
    ~CWin32InfiniteLock() override = default;

    void Lock() override { m_mutex.lock(); }
    bool TryLock() override { return m_mutex.try_lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};
