#pragma once

#include <cstdint>

// A reference to one triangle entry of a scan's triangle look-up table: a cell and its layer, or a
// position in the table's index list (x, y and layer -1 then; zipperIndex -1 for a cell entry).
struct CVXLUTIndex
{
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t layer = 0;
    std::int32_t zipperIndex = -1;
};
static_assert(sizeof(CVXLUTIndex) == 16);
