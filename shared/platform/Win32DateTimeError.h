#pragma once

#include "shared/system/Error.h"

// Raised by the date and time value.
ORVELLE_DECLARE_ERROR(CWin32DateTimeError, CError);
