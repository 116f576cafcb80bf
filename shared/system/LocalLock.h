#pragma once

#include "compat/com/HResult.h"

#include <cstdint>

class IPlatformInfiniteLock;
class IPlatformLock;

// The scoped lock with which methods that touch shared state open: it holds either a critical
// section or a timed mutex and gives it back when it goes out of scope. Only the thread that built
// it may use it.
class CLocalLock
{
public:
    CLocalLock() = default;
    // Enters the section when lockNow is set, unless alreadyHeld says the caller has entered it.
    // Either way, with alreadyHeld set the section is left at the end of the scope. A null section
    // raises CNullPointerError.
    explicit CLocalLock(IPlatformInfiniteLock* section, bool lockNow = true, bool alreadyHeld = false);
    CLocalLock(const CLocalLock&) = delete;
    CLocalLock& operator=(const CLocalLock&) = delete;
    virtual ~CLocalLock();

    // Takes the timed mutex when lockNow is set; a time-out is reported under "Lock" and gives
    // E_FAIL, and the mutex is then not released at the end of the scope.
    HRESULT Lock(IPlatformLock* lock, bool lockNow, std::int32_t timeoutMs);

private:
    IPlatformInfiniteLock* m_section = nullptr;
    IPlatformLock* m_lock = nullptr;
    bool m_held = false;
    std::int32_t m_timeoutMs = -1;
};
