#pragma once

#include "shared/system/Error.h"

// Raised when a module-wide single instance cannot be made.
ORVELLE_DECLARE_ERROR(CSingletonError, CError);
