#pragma once

#include "compat/Export.h"

// A named module-wide single instance.
class ORVELLE_API ISingleton
{
public:
    virtual ~ISingleton() = default;
    // Valid until the next SetName.
    virtual const char* GetName() = 0;
    // Null stores the empty name.
    virtual void SetName(const char* name) = 0;
};
