#pragma once

#include "compat/Export.h"

// A boolean flag read and written under its own lock.
class ORVELLE_API IBoolPlatformCounter
{
public:
    virtual ~IBoolPlatformCounter() = default;
    virtual void Set(bool flag) = 0;
    virtual bool Get() = 0;
};
