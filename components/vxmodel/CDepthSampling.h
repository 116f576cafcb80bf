#pragma once

#include "components/vxmodel/CScanParms.h"

#include <cstdint>

// Where each cell of a scan's depth grid was measured in the camera image: the grid keeps every
// uScale-th column and vScale-th row of the depth region (every second pixel more on a red-only
// grid), and the half-resolution grids of the sensor's colour pattern step back one row or column
// on every odd one.
class CDepthSampling
{
public:
    // The pattern of a grid whose depth region runs from `top` to `bottom`.
    CDepthSampling(const VXDepthParms& depth, std::int64_t top, std::int64_t bottom);

    // The camera pixel, as an index into a map of mapWidth-pixel rows, of grid cell (column j, row i)
    // in the depth region whose top-left pixel is (left, top).
    std::int64_t MapIndex(std::int64_t i, std::int64_t j, std::int64_t left, std::int64_t top,
                          std::int64_t mapWidth) const;

    std::int64_t RowPhase() const { return m_rowPhase; }

private:
    std::int64_t m_rowStep = 1;
    std::int64_t m_colStep = 1;
    std::int64_t m_colOffset = 0;
    std::int64_t m_rowPhase = 0;
    bool m_alternateRows = false;
    bool m_alternateCols = false;
};
