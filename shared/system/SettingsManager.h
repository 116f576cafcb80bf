#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/ISettingsManager.h"

#include <memory>

// Owns the settings mutex of the module's registry.
class CSettingsManager : public CRefCounted, public ISettingsManager
{
public:
    // Takes the platform factory of the module's current registry; without one it raises CError.
    CSettingsManager();
    ~CSettingsManager() override;

    IPlatformLock* Lock(std::int32_t milliseconds) override;

private:
    std::unique_ptr<IPlatformLock> m_mutex;
};
