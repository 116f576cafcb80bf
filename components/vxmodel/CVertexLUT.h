#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLookUpTable.h"

// A scan's look-up table from grid cells to mesh vertices: one vertex index per cell.
class CVertexLUT : public CLookUpTable<1>
{
public:
    // Rebuilds the table from the loaded vertices of a scan whose texture is width x height pixels.
    // A simple table (decimated or kit data, or no texture size) keeps no cells: every vertex goes
    // to the index list. Otherwise a vertex whose texture position falls on a pixel (within 100 float
    // ulps) goes to that cell and widens its column's x and its row's y extent; any other vertex, and
    // one past the texture, goes to the index list. The cells are then cropped to the occupied box
    // and thinned to their lattice step, and the extents kept for the lattice's columns and rows
    // only; with no vertex on a cell the extents are left empty.
    // vxError64 when a cell or index does not fit 32 bits, E_OUTOFMEMORY when the cells cannot be sized.
    HRESULT Build(const CLumpArrayEx<CTopologyVertex>& vertices, int width, int height, bool simple);

    // The quads to search for an interval [lo, hi] of one axis, over that axis's extents (one
    // (maximum, minimum) pair per column or row): the indices whose valid extent touches the interval,
    // widened by two before and one after, and ending before the last index. Empty (first > last) when
    // none touches it.
    static void ExtentRange(const std::vector<std::pair<float, float>>& extents, float lo, float hi,
                            int& first, int& last);
};
