#pragma once

#include "components/vxmodel/CScanParms.h"

#include <cstdint>

// The limits a topology generation works with: which triangles the cull takes, and whether and how
// debur runs after it.
struct CTopologyLimits
{
    // From a filter record: the steepest angle (radians) and the longest edge a triangle may have.
    // Decimation stretches the edges by its factor; a horizontal interpolation gap above 100 turns the
    // cull off (angle pi, length 0).
    static CTopologyLimits FromFilter(const VXFilterParms& parms);

    // Whether the cull tests anything.
    bool Culls() const { return cullLength > 0.001f || cullAngle > 0.001; }
    // Whether debur runs for a scan (merged or not) with the given debur settings, and with which:
    // a repeat count runs it as given; without one, an unmerged scan whose cull is active (a length
    // above 0.0005 counts here) is deburred twice with gaps of 2.
    bool Deburs(bool merged, std::uint16_t& repeat, std::uint16_t& orthoGap, std::uint16_t& diagGap) const;

    double cullAngle = 0.0;
    float cullLength = 0.0f;
};
