#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IPlatformLock;

// Serialises the reading and writing of settings files across all settings stores of the process.
class ORVELLE_API ISettingsManager : public virtual IRefCounted
{
public:
    // Waits up to the time-out for the settings mutex and returns it; the caller unlocks it.
    virtual IPlatformLock* Lock(std::int32_t milliseconds) = 0;
};
