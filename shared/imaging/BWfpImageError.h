#pragma once

#include "shared/system/Error.h"

// Raised by the black-and-white floating-point image.
ORVELLE_DECLARE_ERROR(CBWfpImageError, CError);
