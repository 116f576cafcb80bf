#pragma once

#include "compat/Export.h"

// Told when a writer of dashboard facts has finished a set of changes (CSystemDashboard::Commit).
class ORVELLE_API ISystemDashboardObserver
{
public:
    virtual ~ISystemDashboardObserver() = default;
    virtual void OnDashboardChanged() = 0;
};
