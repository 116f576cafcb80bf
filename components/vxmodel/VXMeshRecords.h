#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CMarkerList.h"

#include <cstdint>

// A direction of the type library: three floats.
struct VXVector
{
    float i = 0.0f;
    float j = 0.0f;
    float k = 0.0f;
};
static_assert(sizeof(VXVector) == 12);

// A mesh vertex as clients exchange it: texture coordinate, point (model units) and normal.
struct VXVertex
{
    VXPixel pixel{0.0f, 0.0f};
    VXPoint point;
    VXVector normal;
};
static_assert(sizeof(VXVertex) == 32);

// A cell of a scan's vertex look-up table: column and row. (-1, -1) separates boundary loops.
struct VXMatrixPixel
{
    std::int32_t mu = 0;
    std::int32_t mv = 0;
};
static_assert(sizeof(VXMatrixPixel) == 8);
