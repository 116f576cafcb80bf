#pragma once

#include "components/vxmodel/CLookUpTable.h"

// A scan's look-up table from grid cells to mesh triangles: the two triangles of each cell.
class CTriangleLUT : public CLookUpTable<2>
{
};
