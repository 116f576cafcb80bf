#pragma once

#include "shared/system/Error.h"

// Raised by the rectangles.
ORVELLE_DECLARE_ERROR(CRectangleError, CError);
