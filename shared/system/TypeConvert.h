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

// The same for an unsigned 16-bit value: 0 to 65535 (above gives 65535 without the flag).
std::uint16_t ToUSHORT(std::uint32_t value, bool throwOnRangeError);

// Truncates toward zero into a signed 32-bit value; outside its range (or not a number) raises
// CTypeRangeError when asked, else gives the nearer bound (0 for not a number).
std::int32_t ToINT(double value, bool throwOnRangeError);
