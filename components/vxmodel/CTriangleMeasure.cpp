#include "components/vxmodel/CTriangleMeasure.h"

#include <cfloat>
#include <cmath>

namespace
{
// Each step rounded to float, as the ratio is compared across runs.
float Distance(const pnt3d<float, 0>& p, const pnt3d<float, 0>& q)
{
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    const float dz = p.z - q.z;
    const float sum = dx * dx + dy * dy + dz * dz;
    return std::sqrt(sum);
}

bool IsVertex(LONG index, std::uint32_t count)
{
    return index >= 0 && static_cast<std::uint32_t>(index) < count;
}
} // namespace

bool CTriangleMeasure::Compute(const CLumpArrayEx<CTopologyVertex>& vertices,
                               const CLumpArrayEx<CTopologyTriangle>& triangles)
{
    if (m_triangle >= triangles.GetSize())
    {
        return false;
    }
    const VXTriangle& corners = triangles[m_triangle].triangle;
    const std::uint32_t count = vertices.GetSize();
    if (!IsVertex(corners.a, count) || !IsVertex(corners.b, count) || !IsVertex(corners.c, count))
    {
        return false;
    }
    const auto& a = vertices[static_cast<std::uint32_t>(corners.a)].point;
    const auto& b = vertices[static_cast<std::uint32_t>(corners.b)].point;
    const auto& c = vertices[static_cast<std::uint32_t>(corners.c)].point;
    const float edges[3] = {Distance(a, c), Distance(b, a), Distance(c, b)};

    float shortest = FLT_MAX;
    float longest = -FLT_MAX;
    std::int16_t shortestEdge = 0;
    for (std::int16_t k = 0; k < 3; ++k)
    {
        if (edges[k] < shortest)
        {
            shortest = edges[k];
            shortestEdge = k;
        }
        if (edges[k] > longest)
        {
            longest = edges[k];
        }
    }
    m_shortest = shortest;
    m_shortestEdge = shortestEdge;
    m_ratio =
        static_cast<double>(longest) > 0.001 ? (edges[0] + edges[1] + edges[2] - longest) / longest : -1.0f;
    return true;
}
