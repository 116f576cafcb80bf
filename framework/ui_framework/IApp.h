#pragma once

#include "compat/Export.h"

// The application object of the main program. The object registry only stores and hands out a
// pointer to it; the application framework gives it its operations.
class ORVELLE_API IApp
{
public:
    virtual ~IApp() = default;
};
