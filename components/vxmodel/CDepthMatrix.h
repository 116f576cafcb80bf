#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"

// One of a scan's depth grids (raw and filtered): a leading value and the grid, whose null value
// 0.0 marks a cell without depth.
class CDepthMatrix
{
public:
    CDepthMatrix() { m_matrix.SetNullUse(true, 0.0f); }

    float m_leading = 0.0f;
    CMatrix<float, 1, 0> m_matrix;
};
