#include "components/vxmodel/CTopologyDecimation.h"
#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/tests/TopologyGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace
{
struct Mesh
{
    std::vector<CTopologyVertex> vertices;
    std::vector<VXTriangle> triangles;
};

Mesh Snapshot(CSharedTopology& topology)
{
    Mesh mesh;
    const auto& vertices = topology.GetSharedVertexLumps(false);
    const auto& triangles = topology.GetSharedTriangleLumps(false);
    for (std::uint32_t i = 0; i < vertices.GetSize(); ++i)
    {
        mesh.vertices.push_back(vertices[i]);
    }
    for (std::uint32_t i = 0; i < triangles.GetSize(); ++i)
    {
        mesh.triangles.push_back(triangles[i].triangle);
    }
    return mesh;
}

using P = pnt3d<float, 0>;

double Distance(const P& a, const P& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Euclidean distance from p to triangle abc (closest point by region tests).
double PointTriangleDistance(const P& p, const P& a, const P& b, const P& c)
{
    const auto sub = [](const P& u, const P& v) {
        return std::array<double, 3>{u.x - v.x, u.y - v.y, u.z - v.z};
    };
    const auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v)
    { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const auto ab = sub(b, a);
    const auto ac = sub(c, a);
    const auto ap = sub(p, a);
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    const auto at = [&](double s, double t)
    {
        const P q{static_cast<float>(a.x + s * ab[0] + t * ac[0]),
                  static_cast<float>(a.y + s * ab[1] + t * ac[1]),
                  static_cast<float>(a.z + s * ab[2] + t * ac[2]), 1};
        return Distance(p, q);
    };
    if (d1 <= 0 && d2 <= 0)
    {
        return Distance(p, a);
    }
    const auto bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
    {
        return Distance(p, b);
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
    {
        return at(d1 / (d1 - d3), 0);
    }
    const auto cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
    {
        return Distance(p, c);
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
    {
        return at(0, d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    const double denom = 1 / (va + vb + vc);
    return at(vb * denom, vc * denom);
}

double DistanceToSurface(const P& p, const Mesh& mesh)
{
    double best = std::numeric_limits<double>::max();
    for (std::size_t t = 1; t < mesh.triangles.size(); ++t)
    {
        const VXTriangle& c = mesh.triangles[t];
        best = std::min(best, PointTriangleDistance(p, mesh.vertices[static_cast<std::size_t>(c.a)].point,
                                                    mesh.vertices[static_cast<std::size_t>(c.b)].point,
                                                    mesh.vertices[static_cast<std::size_t>(c.c)].point));
    }
    return best;
}

std::set<LONG> BorderVertices(const Mesh& mesh)
{
    std::map<std::pair<LONG, LONG>, int> edges;
    for (std::size_t t = 1; t < mesh.triangles.size(); ++t)
    {
        const VXTriangle& c = mesh.triangles[t];
        for (const auto& [u, v] : {std::pair{c.a, c.b}, std::pair{c.b, c.c}, std::pair{c.c, c.a}})
        {
            ++edges[{std::min(u, v), std::max(u, v)}];
        }
    }
    std::set<LONG> border;
    for (const auto& [edge, count] : edges)
    {
        if (count == 1)
        {
            border.insert(edge.first);
            border.insert(edge.second);
        }
    }
    return border;
}

// What every decimation leaves: the map sends the placeholder to 0 and every other vertex to -1 or a
// distinct new index holding that very vertex; every kept vertex is used by a triangle; the triangles
// removed are counted by the result; the removed original vertices lie within the tolerance of the
// new surface and the new vertices within it of the old one.
void ExpectConsistent(const Mesh& before, CSharedTopology& topology,
                      const CTopologyDecimation::RenumberingMap& map, std::int32_t removed, float tolerance)
{
    const Mesh after = Snapshot(topology);
    ASSERT_GE(map.GetSize(), before.vertices.size());
    EXPECT_EQ(static_cast<std::int32_t>(before.triangles.size() - after.triangles.size()), removed);
    EXPECT_EQ(0, map[0]);
    std::set<std::int32_t> targets;
    for (std::uint32_t i = 1; i < map.GetSize(); ++i)
    {
        const std::int32_t target = map[i];
        if (target == -1)
        {
            continue;
        }
        ASSERT_GT(target, 0);
        ASSERT_LT(static_cast<std::size_t>(target), after.vertices.size());
        EXPECT_TRUE(targets.insert(target).second) << "two vertices map to " << target;
        if (i < before.vertices.size())
        {
            EXPECT_EQ(0, Distance(before.vertices[i].point,
                                  after.vertices[static_cast<std::size_t>(target)].point));
        }
    }
    EXPECT_EQ(after.vertices.size() - 1, targets.size());

    std::vector<bool> used(after.vertices.size(), false);
    for (std::size_t t = 1; t < after.triangles.size(); ++t)
    {
        for (const LONG corner : {after.triangles[t].a, after.triangles[t].b, after.triangles[t].c})
        {
            ASSERT_GT(corner, 0);
            ASSERT_LT(static_cast<std::size_t>(corner), after.vertices.size());
            used[static_cast<std::size_t>(corner)] = true;
        }
    }
    for (std::size_t v = 1; v < used.size(); ++v)
    {
        EXPECT_TRUE(used[v]) << "vertex " << v << " is used by no triangle";
    }
    for (std::size_t v = 1; v < before.vertices.size(); ++v)
    {
        EXPECT_LE(DistanceToSurface(before.vertices[v].point, after), tolerance) << "old vertex " << v;
    }
    for (std::size_t v = 1; v < after.vertices.size(); ++v)
    {
        EXPECT_LE(DistanceToSurface(after.vertices[v].point, before), tolerance) << "new vertex " << v;
    }
}

TEST(TopologyDecimationTest, AFlatGridLosesTrianglesAndKeepsItsPlaneItsBorderAndItsShapes)
{
    CSharedTopology topology;
    LoadGrid(topology, 9, [](float, float) { return 0.0f; });
    const Mesh before = Snapshot(topology);
    CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);

    const std::int32_t removed = CTopologyDecimation(topology).Decimate(0.01f, 100, true, map);

    EXPECT_GT(removed, 0);
    ExpectConsistent(before, topology, map, removed, 0.01f);
    const Mesh after = Snapshot(topology);
    for (const LONG border : BorderVertices(before))
    {
        EXPECT_NE(-1, map[static_cast<std::uint32_t>(border)]) << "border vertex " << border << " moved";
    }
    auto& triangles = topology.GetSharedTriangleLumps(false);
    for (std::uint32_t t = 1; t < triangles.GetSize(); ++t)
    {
        EXPECT_NEAR(1.0f, std::fabs(triangles[t].normal.k), 1e-5f);
    }
    for (std::size_t v = 1; v < after.vertices.size(); ++v)
    {
        EXPECT_EQ(0.0f, after.vertices[v].point.z);
    }
}

TEST(TopologyDecimationTest, WithoutEdgePreservationBorderVerticesMayGo)
{
    CSharedTopology topology;
    LoadGrid(topology, 9, [](float, float) { return 0.0f; });
    const Mesh before = Snapshot(topology);
    CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);

    const std::int32_t removed = CTopologyDecimation(topology).Decimate(0.01f, 100, false, map);

    ExpectConsistent(before, topology, map, removed, 0.01f);
    const std::set<LONG> border = BorderVertices(before);
    EXPECT_TRUE(std::any_of(border.begin(), border.end(),
                            [&](LONG v) { return map[static_cast<std::uint32_t>(v)] == -1; }));
}

TEST(TopologyDecimationTest, ACurvedSurfaceKeepsItsShapeWithinTheTolerance)
{
    struct Case
    {
        const char* name;
        Height height;
        float tolerance;
    };
    const Case cases[] = {
        {"bowl", [](float x, float y) { return 0.01f * ((x - 6) * (x - 6) + (y - 6) * (y - 6)); }, 0.05f},
        {"ridge", [](float x, float) { return 0.5f * std::fabs(x - 6); }, 0.02f},
        {"waves", [](float x, float y) { return 0.3f * std::sin(x * 0.5f) * std::cos(y * 0.4f); }, 0.03f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSharedTopology topology;
        LoadGrid(topology, 13, c.height);
        const Mesh before = Snapshot(topology);
        CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);

        const std::int32_t removed = CTopologyDecimation(topology).Decimate(c.tolerance, 100, true, map);

        EXPECT_GT(removed, 0);
        ExpectConsistent(before, topology, map, removed, c.tolerance);
    }
}

TEST(TopologyDecimationTest, ASmallerToleranceKeepsMoreOfACurvedSurface)
{
    const Height bowl = [](float x, float y) { return 0.02f * ((x - 6) * (x - 6) + (y - 6) * (y - 6)); };
    std::uint32_t kept[2] = {};
    const float tolerances[2] = {0.2f, 0.01f};
    for (int i = 0; i < 2; ++i)
    {
        CSharedTopology topology;
        LoadGrid(topology, 13, bowl);
        CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);
        CTopologyDecimation(topology).Decimate(tolerances[i], 100, true, map);
        kept[i] = topology.GetSharedTriangleLumps(false).GetSize();
    }
    EXPECT_LT(kept[0], kept[1]);
}

TEST(TopologyDecimationTest, OnePassStopsWhereMorePassesGoOn)
{
    std::uint32_t kept[2] = {};
    const long cycles[2] = {1, 100};
    for (int i = 0; i < 2; ++i)
    {
        CSharedTopology topology;
        LoadGrid(topology, 9, [](float, float) { return 0.0f; });
        CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);
        CTopologyDecimation(topology).Decimate(0.01f, cycles[i], true, map);
        kept[i] = topology.GetSharedTriangleLumps(false).GetSize();
    }
    EXPECT_GT(kept[0], kept[1]);
}

TEST(TopologyDecimationTest, RefusedRunsChangeNothingAndEmptyTheMap)
{
    struct Case
    {
        const char* name;
        float tolerance;
        long cycles;
        int gridSize;
        LONG badCorner;
    };
    const Case cases[] = {
        {"zero tolerance", 0.0f, 10, 5, 0},
        {"negative tolerance", -0.5f, 10, 5, 0},
        {"tolerance not a number", std::numeric_limits<float>::quiet_NaN(), 10, 5, 0},
        {"no cycles", 0.01f, 0, 5, 0},
        {"negative cycles", 0.01f, -3, 5, 0},
        {"one real triangle", 0.01f, 10, 0, 0},
        {"corner past the vertices", 0.01f, 10, 5, 26},
        {"negative corner", 0.01f, 10, 5, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSharedTopology topology;
        if (c.gridSize > 0)
        {
            LoadGrid(topology, c.gridSize, [](float, float) { return 0.0f; });
        }
        else
        {
            LoadGrid(topology, 2, [](float, float) { return 0.0f; });
            topology.GetSharedTriangleLumps(false).SetSize(2);
        }
        if (c.badCorner != 0)
        {
            topology.GetSharedTriangleLumps(false)[7].triangle.b = c.badCorner;
        }
        const Mesh before = Snapshot(topology);
        CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);
        map.SetSize(4);

        EXPECT_EQ(-1, CTopologyDecimation(topology).Decimate(c.tolerance, c.cycles, true, map));

        EXPECT_EQ(0u, map.GetSize());
        const Mesh after = Snapshot(topology);
        ASSERT_EQ(before.vertices.size(), after.vertices.size());
        ASSERT_EQ(before.triangles.size(), after.triangles.size());
        for (std::size_t t = 0; t < before.triangles.size(); ++t)
        {
            EXPECT_EQ(before.triangles[t].b, after.triangles[t].b);
        }
    }
}
TEST(TopologyDecimationTest, BrokenSamplesAndDegenerateTrianglesAreLeftWhereTheyAre)
{
    CSharedTopology topology;
    LoadGrid(topology, 9, [](float, float) { return 0.0f; });
    auto& vertices = topology.GetSharedVertexLumps(false);
    auto& triangles = topology.GetSharedTriangleLumps(false);
    // A sample that is not a number, a triangle folded onto one corner and one on the placeholder.
    vertices[41].point.z = std::numeric_limits<float>::quiet_NaN();
    triangles[20].triangle = {12, 12, 12};
    triangles[90].triangle = {0, 60, 61};
    const Mesh before = Snapshot(topology);
    CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);

    const std::int32_t removed = CTopologyDecimation(topology).Decimate(0.01f, 100, true, map);

    EXPECT_GT(removed, 0);
    ASSERT_GE(map.GetSize(), before.vertices.size());
    EXPECT_EQ(0, map[0]);
    const Mesh after = Snapshot(topology);
    for (const std::uint32_t kept : {12u, 41u})
    {
        ASSERT_NE(-1, map[kept]) << kept;
        EXPECT_EQ(before.vertices[kept].point.x, after.vertices[static_cast<std::size_t>(map[kept])].point.x);
    }
    for (std::size_t t = 1; t < after.triangles.size(); ++t)
    {
        for (const LONG corner : {after.triangles[t].a, after.triangles[t].b, after.triangles[t].c})
        {
            ASSERT_GE(corner, 0);
            ASSERT_LT(static_cast<std::size_t>(corner), after.vertices.size());
        }
    }
}
} // namespace
