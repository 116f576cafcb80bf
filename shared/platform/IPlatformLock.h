#pragma once

#include "compat/Export.h"
#include "shared/platform/PlatformWait.h"

#include <cstdint>

// A re-entrant mutex taken with a time-out: one Unlock per successful Lock.
class ORVELLE_API IPlatformLock
{
public:
    virtual ~IPlatformLock() = default;
    // True when acquired within the time-out; false on time-out. Raises CPlatformError when the
    // previous owner ended without unlocking (the caller then owns the mutex).
    virtual bool Lock(std::int32_t timeoutMs) = 0;
    // Unlocking a mutex the caller does not own is reported as a warning, not raised.
    virtual void Unlock() = 0;
};
