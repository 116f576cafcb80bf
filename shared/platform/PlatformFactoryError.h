#pragma once

#include "shared/system/Error.h"

// Raised by the platform factory.
ORVELLE_DECLARE_ERROR(CPlatformFactoryError, CError);
