#pragma once

#include "components/vxmodel/CLookUpTable.h"

// A scan's look-up table from grid cells to mesh vertices: one vertex index per cell.
class CVertexLUT : public CLookUpTable<1>
{
};
