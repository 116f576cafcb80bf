#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/CTopologyDescriptor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <thread>

namespace
{
// Loads a strip of right triangles whose b-c edge is `diagonal` long, as a scan's topology load
// would: placeholders at 0, then the vertices and triangles.
void LoadStrip(CSharedTopology& topology, const std::string& owner, float diagonal, std::uint32_t triangles)
{
    const float side = diagonal / std::sqrt(2.0f);
    auto& vertices = topology.GetSharedVertexLumps(true);
    auto& faces = topology.GetSharedTriangleLumps(true);
    vertices.SetAtGrow(0, CTopologyVertex{});
    faces.SetAtGrow(0, CTopologyTriangle{});
    for (std::uint32_t i = 0; i < triangles; ++i)
    {
        const float x = static_cast<float>(i) * side;
        const auto first = static_cast<LONG>(vertices.GetSize());
        CTopologyVertex vertex;
        vertex.point = {x, 0, 0, 1};
        vertices.SetAtGrow(vertices.GetSize(), vertex);
        vertex.point = {x + side, 0, 0, 1};
        vertices.SetAtGrow(vertices.GetSize(), vertex);
        vertex.point = {x, side, 0, 1};
        vertices.SetAtGrow(vertices.GetSize(), vertex);
        CTopologyTriangle face;
        face.triangle = {first, first + 1, first + 2};
        faces.SetAtGrow(faces.GetSize(), face);
    }
    topology.TopologyOwnerGUID(owner);
}

TEST(SharedTopologyTest, TheOwnerMarkStartsUninitializedAndAnEmptyTextOnlyReadsIt)
{
    CSharedTopology topology;
    EXPECT_EQ("uninitialized", topology.TopologyOwnerGUID(""));
    EXPECT_EQ("dummy", topology.TopologyOwnerGUID(CSharedTopology::kClosed));
    EXPECT_EQ("dummy", topology.TopologyOwnerGUID(""));
}

TEST(SharedTopologyTest, TheArraysAreTheSameEachTimeAndResetEmptiesThem)
{
    CSharedTopology topology;
    auto& vertices = topology.GetSharedVertexLumps(false);
    EXPECT_EQ(&vertices, &topology.GetSharedVertexLumps(false));
    EXPECT_EQ(8192u, vertices.GetLumpSize());
    EXPECT_EQ(8192u, topology.GetSharedTriangleLumps(false).GetLumpSize());
    vertices.SetSize(3);
    topology.GetSharedTriangleLumps(false).SetSize(2);
    EXPECT_EQ(0u, topology.GetSharedVertexLumps(true).GetSize());
    EXPECT_EQ(2u, topology.GetSharedTriangleLumps(false).GetSize());
    EXPECT_EQ(0u, topology.GetSharedTriangleLumps(true).GetSize());

    // A grown record is a vertex without pixel at the origin, or an all-zero triangle.
    vertices.SetSize(1);
    EXPECT_EQ(-1.0f, vertices[0].pixel.u);
    EXPECT_EQ(1.0f, vertices[0].point.w);
    EXPECT_EQ(0.0f, vertices[0].normal.w);
}

TEST(SharedTopologyTest, OnlyTheFirstDescriptorBoundPreparesTheTopology)
{
    CSharedTopology topology;
    topology.SetXYRange(1, 2, 3, 4);
    topology.GetSharedVertexLumps(false).SetSize(5);
    CTopologyDescriptor first;
    EXPECT_EQ(nullptr, first.GetShared());
    first.Bind(topology);
    EXPECT_EQ(&topology, first.GetShared());
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    topology.GetXYRange(xMin, xMax, yMin, yMax);
    EXPECT_EQ(FLT_MAX, xMin);
    EXPECT_EQ(-FLT_MAX, xMax);
    EXPECT_EQ(FLT_MAX, yMin);
    EXPECT_EQ(-FLT_MAX, yMax);
    EXPECT_EQ(0u, topology.GetSharedVertexLumps(false).GetSize());

    LoadStrip(topology, "first", 1.0f, 4);
    CTopologyDescriptor second;
    second.Bind(topology);
    EXPECT_EQ(13u, topology.GetSharedVertexLumps(false).GetSize());
    EXPECT_EQ("first", topology.TopologyOwnerGUID(""));
    EXPECT_EQ(0, second.m_first);
    EXPECT_EQ(0, second.m_second);
}

TEST(SharedTopologyTest, TheAverageDiagonalIsTheMeanEdgeUntruncated)
{
    struct Case
    {
        float diagonal;
        std::uint32_t triangles;
    };
    for (const Case& c : {Case{0.8f, 3}, Case{2.7f, 2}, Case{0.01f, 1}})
    {
        CSharedTopology topology;
        LoadStrip(topology, "scan", c.diagonal, c.triangles);
        topology.ComputeTriangleNormals();
        EXPECT_NEAR(c.diagonal, topology.GetAverageDiagonalLength(), 1e-5f) << c.diagonal;
        const auto& normal = topology.GetSharedTriangleLumps(false)[1].normal;
        EXPECT_NEAR(1.0f, normal.k, 1e-6f);
        EXPECT_EQ(1.0f, topology.GetSharedTriangleLumps(false)[0].normal.k);
    }

    CSharedTopology empty;
    empty.ComputeTriangleNormals();
    EXPECT_EQ(0.0f, empty.GetAverageDiagonalLength());
}

TEST(SharedTopologyTest, ATriangleNamingAMissingVertexLeavesTheAverageZero)
{
    CSharedTopology topology;
    LoadStrip(topology, "scan", 1.0f, 2);
    topology.GetSharedTriangleLumps(false)[2].triangle.c = 400;
    topology.ComputeTriangleNormals();
    EXPECT_EQ(0.0f, topology.GetAverageDiagonalLength());
    EXPECT_NEAR(1.0f, topology.GetSharedTriangleLumps(false)[1].normal.k, 1e-6f);
}

TEST(SharedTopologyTest, TwoModelsWorkingAtOnceKeepTheirOwnMeshes)
{
    CSharedTopology first;
    CSharedTopology second;
    auto work = [](CSharedTopology& topology, const std::string& owner, float diagonal)
    {
        for (int round = 0; round < 50; ++round)
        {
            LoadStrip(topology, owner, diagonal, 300);
            topology.ComputeTriangleNormals();
            if (topology.TopologyOwnerGUID("") != owner ||
                topology.GetSharedTriangleLumps(false).GetSize() != 301 ||
                std::fabs(topology.GetAverageDiagonalLength() - diagonal) > 1e-3f)
            {
                return false;
            }
        }
        return true;
    };
    bool firstKept = false;
    bool secondKept = false;
    std::thread other([&] { secondKept = work(second, "second", 0.5f); });
    firstKept = work(first, "first", 3.0f);
    other.join();
    EXPECT_TRUE(firstKept);
    EXPECT_TRUE(secondKept);
    EXPECT_EQ("first", first.TopologyOwnerGUID(""));
    EXPECT_EQ("second", second.TopologyOwnerGUID(""));
}
} // namespace
