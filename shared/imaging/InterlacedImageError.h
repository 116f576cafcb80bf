#pragma once

#include "shared/system/Error.h"

// Raised by the interleaved 8-bit image.
ORVELLE_DECLARE_ERROR(CInterlacedImageError, CError);
