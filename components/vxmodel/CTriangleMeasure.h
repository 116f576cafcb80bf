#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLumpArrayEx.h"

#include <cstdint>

// The shape of one triangle of the loaded mesh, as decimation ranks it: the sum of the two shorter
// edges over the longest (2 for an equilateral triangle, 1 for a flat one, -1 when the longest edge
// is 0.001 or shorter) and which edge is shortest (0 = c to a, 1 = a to b, 2 = b to c).
class CTriangleMeasure
{
public:
    // Measures triangle m_triangle. A triangle outside the triangle array, or with a corner outside
    // the vertex array, is refused: false, and the record left as it was.
    bool Compute(const CLumpArrayEx<CTopologyVertex>& vertices,
                 const CLumpArrayEx<CTopologyTriangle>& triangles);

    // Ascending ratio, so flat and degenerate triangles come first.
    static bool RatioBefore(const CTriangleMeasure& a, const CTriangleMeasure& b)
    {
        return a.m_ratio < b.m_ratio;
    }

    std::uint32_t m_triangle = 0;
    float m_ratio = -1.0f;
    float m_shortest = 0.0f;
    std::int16_t m_shortestEdge = 0;
};
