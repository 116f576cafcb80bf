#pragma once

#include "shared/system/Error.h"

// Raised by the hash map and the ordered index beneath every keyed index.
ORVELLE_DECLARE_ERROR(CIndexError, CError);
