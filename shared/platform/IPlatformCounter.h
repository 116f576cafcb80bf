#pragma once

#include "compat/Export.h"
#include "shared/platform/PlatformWait.h"

#include <cstdint>

// Condition kinds of IPlatformCounter::WaitForCondition: met when the counter value is ...
enum EPlatformCounterCondition : std::int32_t
{
    eCounterEqual = 0,       // ... equal to the target
    eCounterLess = 1,        // ... below the target
    eCounterLessOrEqual = 2, // ... at most the target
    eCounterGreater = 3,     // ... above the target
    eCounterGreaterToo = 4,  // ... above the target (the same test as eCounterGreater)
};

// A signed 32-bit counter that threads can wait on until its value meets a condition.
class ORVELLE_API IPlatformCounter
{
public:
    virtual ~IPlatformCounter() = default;
    // Both return the new value. Each change wakes at most one waiter: the first registered
    // whose condition the new value meets.
    virtual std::int32_t IncrementCounter(std::int32_t amount) = 0;
    virtual std::int32_t DecrementCounter(std::int32_t amount) = 0;
    // Returns the counter value that met the condition, or 0 when the time-out passed first.
    // Since a met value can be 0 too, callers that must tell the two apart pass timedOut: it is
    // set to true exactly when the wait ended by time-out. A timed-out wait leaves nothing
    // registered behind.
    virtual std::int32_t WaitForCondition(std::int32_t target, std::int32_t kind, std::int32_t timeoutMs,
                                          bool* timedOut = nullptr) = 0;
    virtual std::int32_t GetCounter() = 0;
    // Stores the value without waking anybody.
    virtual void SetCounter(std::int32_t value) = 0;
};
