#pragma once

#include "compat/Export.h"
#include "shared/platform/PlatformWait.h"

#include <cstdint>

// A manual-reset event: once set, every current and later waiter passes until Reset.
class ORVELLE_API IPlatformTrigger
{
public:
    virtual ~IPlatformTrigger() = default;
    // True when the event was set within the time-out; false on time-out.
    virtual bool Wait(std::int32_t timeoutMs) = 0;
    virtual void Reset() = 0;
    virtual void Set() = 0;
};
