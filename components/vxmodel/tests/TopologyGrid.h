#pragma once

// Lattice meshes loaded into a topology as a scan's load would leave them.
#include "components/vxmodel/CSharedTopology.h"

#include <functional>

using Height = std::function<float(float, float)>;

// An n x n lattice of vertices one unit apart at the given heights, two triangles per square, after
// the placeholders; its normals computed as a load would.
inline void LoadGrid(CSharedTopology& topology, int n, const Height& height)
{
    auto& vertices = topology.GetSharedVertexLumps(true);
    auto& triangles = topology.GetSharedTriangleLumps(true);
    vertices.SetAtGrow(0, CTopologyVertex{});
    triangles.SetAtGrow(0, CTopologyTriangle{});
    for (int row = 0; row < n; ++row)
    {
        for (int column = 0; column < n; ++column)
        {
            CTopologyVertex vertex;
            const auto x = static_cast<float>(column);
            const auto y = static_cast<float>(row);
            vertex.pixel = {x / static_cast<float>(n), y / static_cast<float>(n)};
            vertex.point = {x, y, height(x, y), 1};
            vertices.SetAtGrow(vertices.GetSize(), vertex);
        }
    }
    const auto at = [n](int row, int column) { return static_cast<LONG>(1 + row * n + column); };
    for (int row = 0; row + 1 < n; ++row)
    {
        for (int column = 0; column + 1 < n; ++column)
        {
            CTopologyTriangle lower;
            lower.triangle = {at(row, column), at(row, column + 1), at(row + 1, column)};
            triangles.SetAtGrow(triangles.GetSize(), lower);
            CTopologyTriangle upper;
            upper.triangle = {at(row, column + 1), at(row + 1, column + 1), at(row + 1, column)};
            triangles.SetAtGrow(triangles.GetSize(), upper);
        }
    }
    topology.ComputeNormals();
}
