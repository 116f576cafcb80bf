#pragma once

#include "shared/system/Error.h"

// Raised by the waitable counters and their conditions.
ORVELLE_DECLARE_ERROR(CPlatformCounterError, CError);
