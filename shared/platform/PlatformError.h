#pragma once

#include "shared/system/Error.h"

// Raised by the events, triggers, mutexes and threads of the platform.
ORVELLE_DECLARE_ERROR(CPlatformError, CError);
