#pragma once

#include "compat/com/ComTypes.h"

#include <cstdint>

// A connected-triangle record of vertex disabling and debur: four 32-bit values, the last -1 while
// unset. Kept in lump arrays of kLumpSize records, whose new elements start as (0, 0, 0, -1).
struct CVXLUTIndex
{
    static constexpr std::uint32_t kLumpSize = 16384;

    LONG a = 0;
    LONG b = 0;
    LONG c = 0;
    LONG d = -1;
};
static_assert(sizeof(CVXLUTIndex) == 16);
