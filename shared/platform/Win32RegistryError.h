#pragma once

#include "shared/system/Error.h"

// Raised by the registry accessor.
ORVELLE_DECLARE_ERROR(CWin32RegistryError, CError);
