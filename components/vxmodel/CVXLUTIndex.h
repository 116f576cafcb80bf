#pragma once

#include <cstdint>

// A reference to one triangle entry of a scan's triangle look-up table: a cell and its layer, or a
// position in the table's index list (x, y and layer -1 then; zipperIndex -1 for a cell entry).
// Kept in lump arrays of kLumpSize records, whose new elements start as (0, 0, 0, -1).
struct CVXLUTIndex
{
    static constexpr std::uint32_t kLumpSize = 16384;

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t layer = 0;
    std::int32_t zipperIndex = -1;
};
static_assert(sizeof(CVXLUTIndex) == 16);
