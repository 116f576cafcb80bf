#pragma once

#include "compat/com/ComTypes.h"
#include "framework/scan_framework/scanappframework/Matrix.h"

// The texture frame of a scan's vertex look-up matrix: which cell, or which weighted cells, a
// texture coordinate falls on. Cell (mu, mv) lies at texture (mu * step + uOrigin, mv * step +
// vOrigin). Corners of the square whose top-left cell is (mu, mv): 0 (mu, mv), 1 (mu + 1, mv),
// 2 (mu, mv + 1), 3 (mu + 1, mv + 1).
//
// It differs from the range grid's own lookup on purpose: a coordinate up to 0.001 cell before the
// first row or column still maps, "on a cell" means within 200 ulps of the nearest whole cell, and the
// nearest cell is the corner with the largest weight.
class CCellMapping
{
public:
    explicit CCellMapping(const CMatrix<int, 1, 0>& cells) : m_cells(cells) {}

    // 0 (nothing), 1 (exactly on cell (mu, mv), weight 0 = 1; the cell's value is not examined), 2 (on
    // the grid line from (mu, mv) to corner 1 or 2) or 3 (inside a triangle of the square); weights of
    // corners that take no part stay -1. A blocked corner, or one whose cell is empty, takes no part in
    // a square. A frame without a step maps nothing.
    int ToCells(float tu, float tv, LONG& mu, LONG& mv, const bool blocked[4], float weights[4]) const;
    // The cell itself, or the corner with the largest weight (the lower corner on a tie); false with
    // (-1, -1) when the coordinate maps to nothing.
    bool ToNearestCell(float tu, float tv, LONG& mu, LONG& mv) const;

private:
    bool IsNull(int x, int y) const { return m_cells.IsNull(x, y, 0); }

    const CMatrix<int, 1, 0>& m_cells;
};
