#pragma once

#include "components/vxmodel/CLumpArrayEx.h"

#include <cstdint>

class CSharedTopology;

// Thins the mesh held in a loaded topology by collapsing the shortest edge of thin triangles into its
// midpoint. A collapse stands only while every vertex it removes, and every vertex removed before
// onto the triangles it changes, lies within the tolerance of the thinned surface along its normal,
// no changed triangle turns by more than 60 degrees and none becomes thinner than a cost of 1.05.
class CTopologyDecimation
{
public:
    // Entry i is the new index of old vertex i, or -1 for a removed one; entry 0 is 0.
    using RenumberingMap = CLumpArrayEx<std::int32_t>;
    static constexpr std::uint32_t kMapLumpSize = 65536;
    // The smallest cost a changed triangle may keep.
    static constexpr float kMinimumCost = 1.05f;
    // The smallest cosine between a changed triangle's old and new normal.
    static constexpr float kMinimumTurnCosine = 0.5f;

    explicit CTopologyDecimation(CSharedTopology& topology) : m_topology(topology) {}

    // Runs at most `cycles` passes, stopping after a pass that collapsed nothing, with the border
    // vertices (those of an edge used by one triangle) kept in place when `preserveEdges` is set.
    // The arrays are then compacted and their normals recomputed, and `map` tells where each vertex
    // went, the midpoints added by collapses included. Returns the number of triangles removed.
    //
    // Nothing is done and -1 returned with the map emptied when the mesh has fewer than two real
    // triangles, when a triangle names a vertex outside the vertex array, or when the tolerance is
    // not above 0 or `cycles` is below 1. The map is sized for every midpoint a run can add before
    // anything changes: when that fails the result is E_OUTOFMEMORY and the mesh stays as it was.
    std::int32_t Decimate(float tolerance, long cycles, bool preserveEdges, RenumberingMap& map);

private:
    CSharedTopology& m_topology;
};
