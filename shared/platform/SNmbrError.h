#pragma once

#include "shared/system/Error.h"

// Raised by the serial number.
ORVELLE_DECLARE_ERROR(CSNmbrError, CError);
