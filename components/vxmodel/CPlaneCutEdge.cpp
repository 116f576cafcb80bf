#include "components/vxmodel/CPlaneCutEdge.h"

#include <cfloat>
#include <cmath>

bool CPlaneCutEdge::Crossing(const std::vector<Point>& points, Point& crossing) const
{
    const auto inside = [&](LONG index)
    { return index >= 0 && static_cast<std::size_t>(index) < points.size(); };
    if (!inside(m_first) || !inside(m_second))
    {
        return false;
    }
    const Point& p0 = points[static_cast<std::size_t>(m_first)];
    const Point& p1 = points[static_cast<std::size_t>(m_second)];
    if (!((p0.z >= 0 && p1.z <= 0) || (p0.z <= 0 && p1.z >= 0)))
    {
        return false;
    }
    const float span = std::fabs(p0.z - p1.z);
    if (span <= 10.0f * FLT_EPSILON)
    {
        return true;
    }
    const float s = (span - std::fabs(p0.z)) / span;
    crossing = Point{s * p0.x + (1 - s) * p1.x, s * p0.y + (1 - s) * p1.y, s * p0.z + (1 - s) * p1.z, 1};
    return true;
}
