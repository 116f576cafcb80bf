#pragma once

#include "shared/system/Error.h"

// Raised by the grid operations when a step fails or a grid stream is refused.
ORVELLE_DECLARE_ERROR(IMatrixError, CError);
