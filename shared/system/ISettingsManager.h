#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IPlatformLock;

// Serialises the reading and writing of settings files across all settings stores of the process.
class ORVELLE_API ISettingsManager : public virtual IRefCounted
{
public:
    // Waits up to the time-out for the settings mutex. Returns the mutex, which the caller then
    // holds and unlocks when done, or null when the wait timed out (the caller holds nothing).
    virtual IPlatformLock* Lock(std::int32_t milliseconds) = 0;
};
