#pragma once

#include "compat/com/ComTypes.h"
#include "components/vxmodel/CDataTopology.h"

#include <vector>

// A mesh edge, by the indices of its two points, as the plane cut sees it: the points are given in the
// cutting plane's frame, where the plane is z = 0.
class CPlaneCutEdge
{
public:
    using Point = pnt3d<float, 0>;

    CPlaneCutEdge(LONG first, LONG second) : m_first(first), m_second(second) {}

    // True when the edge meets the plane (its ends on opposite sides, or one on it), with the crossing
    // point in `crossing`. An edge lying in the plane is accepted without writing a point. An index
    // outside `points` is no crossing.
    bool Crossing(const std::vector<Point>& points, Point& crossing) const;

    LONG m_first;
    LONG m_second;
};
