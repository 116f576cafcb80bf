#pragma once

#include "shared/platform/IPlatformLock.h"

#include <atomic>
#include <pthread.h>
#include <sys/types.h>

// Re-entrant mutex with time-outs. It is robust, so that a thread ending while it holds the mutex
// is reported to the next owner as abandonment rather than blocking everybody for ever.
class CWin32Mutex : public IPlatformLock
{
public:
    CWin32Mutex();
    CWin32Mutex(const CWin32Mutex&) = delete;
    CWin32Mutex& operator=(const CWin32Mutex&) = delete;
    ~CWin32Mutex() override;

    bool Lock(std::int32_t timeoutMs) override;
    void Unlock() override;

private:
    pthread_mutex_t m_mutex;
    // The kernel id of the owning thread (0 when free) and how often it holds the mutex; the depth
    // is touched by the owner only. Kept so that unlocking by a non-owner is recognised before it
    // reaches the system, and so that destruction gives back what the destroying thread holds.
    std::atomic<pid_t> m_owner{0};
    std::int32_t m_depth = 0;
    // False when the mutex could not be made; every wait then fails.
    bool m_valid = false;
};
