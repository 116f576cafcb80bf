#include "components/vxmodel/CTriangleMeasure.h"

#include "components/vxmodel/CSharedTopology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
struct Point
{
    float x, y, z;
};

// A mesh of one triangle (1, 2, 3) on the given points, after the placeholders.
void LoadTriangle(CSharedTopology& topology, const Point (&points)[3])
{
    auto& vertices = topology.GetSharedVertexLumps(true);
    auto& triangles = topology.GetSharedTriangleLumps(true);
    vertices.SetAtGrow(0, CTopologyVertex{});
    for (const Point& p : points)
    {
        CTopologyVertex vertex;
        vertex.point = {p.x, p.y, p.z, 1};
        vertices.SetAtGrow(vertices.GetSize(), vertex);
    }
    triangles.SetAtGrow(0, CTopologyTriangle{});
    CTopologyTriangle face;
    face.triangle = {1, 2, 3};
    triangles.SetAtGrow(1, face);
}

struct ShapeCase
{
    const char* name;
    Point points[3];
    float ratio;
    float shortest;
    short shortestEdge;
};

const ShapeCase kShapes[] = {
    {"right angle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1.4142135f, 1.0f, 0},
    {"equilateral: the first of equal edges", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}}, 2.0f, 1.0f, 0},
    {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1.0f, 1.0f, 1},
    {"shortest from b to c", {{0, 0, 0}, {0, 0, 4}, {0, 0.5f, 4}}, 1.1163126f, 0.5f, 2},
    {"all within 0.0005", {{0, 0, 0}, {0.0004f, 0, 0}, {0, 0.0004f, 0}}, -1.0f, 0.0004f, 0},
};

TEST(CTriangleMeasureTest, MeasuresTheShapeOfATriangle)
{
    for (const ShapeCase& c : kShapes)
    {
        SCOPED_TRACE(c.name);
        CSharedTopology topology;
        LoadTriangle(topology, c.points);
        CTriangleMeasure measure;
        measure.m_triangle = 1;
        ASSERT_TRUE(
            measure.Compute(topology.GetSharedVertexLumps(false), topology.GetSharedTriangleLumps(false)));
        EXPECT_NEAR(measure.m_ratio, c.ratio, 2e-6f);
        EXPECT_NEAR(measure.m_shortest, c.shortest, 1e-6f);
        EXPECT_EQ(measure.m_shortestEdge, c.shortestEdge);
    }
}

TEST(CTriangleMeasureTest, RefusesTrianglesAndCornersOutsideTheMesh)
{
    const struct
    {
        const char* name;
        std::uint32_t triangle;
        VXTriangle corners;
    } cases[] = {
        {"triangle past the array", 2, {1, 2, 3}},
        {"corner past the vertices", 1, {1, 2, 4}},
        {"negative corner", 1, {-1, 2, 3}},
        {"huge corner", 1, {1, 0x7fffffff, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSharedTopology topology;
        LoadTriangle(topology, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        topology.GetSharedTriangleLumps(false)[1].triangle = c.corners;
        CTriangleMeasure measure;
        measure.m_triangle = c.triangle;
        EXPECT_FALSE(
            measure.Compute(topology.GetSharedVertexLumps(false), topology.GetSharedTriangleLumps(false)));
        EXPECT_EQ(measure.m_ratio, -1.0f);
    }
}

TEST(CTriangleMeasureTest, DegenerateAndFlatTrianglesSortFirst)
{
    std::vector<CTriangleMeasure> records(4);
    const float ratios[] = {2.0f, -1.0f, 1.4142135f, 1.0f};
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        records[i].m_triangle = static_cast<std::uint32_t>(i + 1);
        records[i].m_ratio = ratios[i];
    }
    std::sort(records.begin(), records.end(), CTriangleMeasure::RatioBefore);
    std::vector<std::uint32_t> order;
    for (const auto& r : records)
    {
        order.push_back(r.m_triangle);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 4, 3, 1}));
}
} // namespace
