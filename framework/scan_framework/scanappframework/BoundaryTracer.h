#pragma once

#include "framework/scan_framework/scanappframework/MatrixContour.h"

#include <cstdint>
#include <vector>

// Follows the outlines of a grid's data along its edge-count matrix, whose boundary cells hold 1.
// Outlines are walked from the first boundary cell found column by column, turning as far right
// as the neighbours allow; a walk that does not come back to its start is no outline and is
// dropped, as is a boundary cell without boundary neighbours.
class CBoundaryTracer
{
public:
    // edges: width * height values, row by row; the tracer works on its own copy.
    CBoundaryTracer(std::vector<std::int32_t> edges, std::int32_t width, std::int32_t height);

    // False, with contours untouched, for an empty matrix; else contours is emptied and filled.
    // False also when a walk grows longer than the grid has cells.
    bool Trace(std::vector<CMatrixContour>& contours);

private:
    std::int32_t& At(std::int32_t x, std::int32_t y)
    {
        return m_edges[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                       static_cast<std::size_t>(x)];
    }
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    bool IsBoundary(std::int32_t x, std::int32_t y) { return Inside(x, y) && At(x, y) == 1; }
    bool HasBoundaryNeighbour(std::int32_t x, std::int32_t y);
    // The next start cell; false when none is left.
    bool FindStart(std::int32_t& x, std::int32_t& y);

    std::vector<std::int32_t> m_edges;
    std::int32_t m_width;
    std::int32_t m_height;
};
