#pragma once

#include "compat/Export.h"
#include "shared/platform/PlatformWait.h"

#include <cstdint>

// An auto-reset event: each Set lets exactly one waiter pass; a Set with nobody waiting stays
// pending for the next waiter.
class ORVELLE_API IPlatformInstanceTrigger
{
public:
    virtual ~IPlatformInstanceTrigger() = default;
    // True when signalled within the time-out; false on time-out.
    virtual bool Wait(std::int32_t timeoutMs) = 0;
    virtual void Set() = 0;
};
