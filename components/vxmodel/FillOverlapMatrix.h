#pragma once

#include "compat/com/ComTypes.h"
#include "framework/scan_framework/scanappframework/Matrix.h"

#include <memory>

// One entry of a scan pair's overlap: the scan's grid cell and its texture coordinate.
struct VXUVOverlap
{
    LONG u;
    LONG v;
    float tu;
    float tv;
};
static_assert(sizeof(VXUVOverlap) == 16);

// The cell map of a scan pair's overlap: a width x height grid, made when `matrix` is empty, whose
// cells hold the 1-based index of the last entry naming them and 0 elsewhere, with the given texture
// frame. Entries naming a cell outside the grid are left out. Returns the count, 0 on failure or
// when there are no entries.
LONG FillOverlapMatrix(std::unique_ptr<CMatrix<LONG, 1, 0>>& matrix, LONG width, LONG height, LONG uOrigin,
                       LONG uExtent, LONG vOrigin, LONG vExtent, LONG scale, LONG count,
                       const VXUVOverlap* entries);
