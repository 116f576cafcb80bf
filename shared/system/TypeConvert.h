#pragma once

#include "shared/system/Error.h"

#include <cstdint>

// Raised by the guarded narrowing conversions.
ORVELLE_DECLARE_ERROR(CTypeRangeError, CError);

// Truncates toward zero. A value below 0 or above 4294967295 (or not a number) raises
// CTypeRangeError when throwOnRangeError is set; otherwise it gives 0 (below, not a number) or
// 4294967295 (above).
std::uint32_t ToUINT(double value, bool throwOnRangeError);
std::uint32_t ToUINT(float value, bool throwOnRangeError);

// The same for a byte: 0 to 255.
std::uint8_t ToBYTE(double value, bool throwOnRangeError);
