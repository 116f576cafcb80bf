#pragma once

#include "compat/Export.h"

// A re-entrant critical section for short, frequent sections; waits without limit.
class ORVELLE_API IPlatformInfiniteLock
{
public:
    virtual ~IPlatformInfiniteLock() = default;
    virtual void Lock() = 0;
    // Enters only when free or already owned by this thread.
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
};
