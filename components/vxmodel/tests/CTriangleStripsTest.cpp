#include "components/vxmodel/CTriangleStrips.h"

#include "components/vxmodel/CSharedTopology.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Flat = std::vector<std::int32_t>;

constexpr std::uint32_t kVertexCount = 10;

// The triangles after the placeholder.
CLumpArrayEx<CTopologyTriangle> Triangles(const std::vector<VXTriangle>& list)
{
    CLumpArrayEx<CTopologyTriangle> triangles{CSharedTopology::kLumpSize};
    triangles.SetAtGrow(0, CTopologyTriangle{});
    for (const VXTriangle& t : list)
    {
        CTopologyTriangle face;
        face.triangle = t;
        triangles.SetAtGrow(triangles.GetSize(), face);
    }
    return triangles;
}

Flat Export(const std::vector<VXTriangle>& list, std::int32_t& count)
{
    const auto triangles = Triangles(list);
    Flat flat(64, -7);
    const std::int32_t written = CTriangleStrips::Export(triangles, kVertexCount, 64, flat.data(), &count);
    flat.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return flat;
}

struct StripCase
{
    const char* name;
    std::vector<VXTriangle> triangles;
    Flat flat;
};

const StripCase kStrips[] = {
    {"a strip of three", {{1, 2, 3}, {4, 3, 2}, {3, 4, 5}}, {0, 1, 2, 3, 4, 5}},
    {"two sharing the b-c edge", {{1, 2, 3}, {4, 3, 2}}, {0, 1, 2, 3, 4}},
    {"no shared edge", {{1, 2, 3}, {4, 5, 6}}, {1, 2, 3, 4, 5, 6}},
    {"one triangle", {{1, 2, 3}}, {1, 2, 3}},
    {"a first code 1 opens no strip", {{1, 2, 3}, {2, 1, 4}}, {1, 2, 3, 2, 1, 4}},
    // The third repeats code 2: the strip ends and the third opens the next with the fourth.
    {"a repeated code ends the strip",
     {{1, 2, 3}, {4, 3, 2}, {5, 2, 3}, {6, 3, 2}},
     {0, 1, 2, 3, 4, 0, 5, 2, 3, 6}},
    {"a loose triangle between strips",
     {{1, 2, 3}, {4, 3, 2}, {7, 8, 9}, {5, 6, 7}, {1, 7, 6}},
     {7, 8, 9, 0, 1, 2, 3, 4, 0, 5, 6, 7, 1}},
};

TEST(CTriangleStripsTest, FlatFormPutsLooseTrianglesFirstAndAZeroBeforeEachStrip)
{
    for (const StripCase& c : kStrips)
    {
        SCOPED_TRACE(c.name);
        std::int32_t count = -1;
        EXPECT_EQ(Export(c.triangles, count), c.flat);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.flat.size()));
    }
}

TEST(CTriangleStripsTest, StripListHoldsEveryTriangleOnce)
{
    const auto triangles = Triangles({{1, 2, 3}, {4, 3, 2}, {3, 4, 5}, {7, 8, 9}});
    CTriangleStrips::StripList strips;
    ASSERT_TRUE(CTriangleStrips::Build(triangles, kVertexCount, strips));
    EXPECT_EQ(strips, (CTriangleStrips::StripList{{7, 8, 9}, {1, 2, 3, 4, 5}}));
}

TEST(CTriangleStripsTest, TooSmallADestinationIsLeftUntouched)
{
    const auto triangles = Triangles({{1, 2, 3}, {4, 3, 2}, {3, 4, 5}});
    Flat flat(6, -7);
    std::int32_t count = -1;
    EXPECT_EQ(CTriangleStrips::Export(triangles, kVertexCount, 5, flat.data(), &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(flat, Flat(6, -7));
}

TEST(CTriangleStripsTest, MeshesWithoutTrianglesOrWithCornersOutsideTheVerticesGiveNothing)
{
    const struct
    {
        const char* name;
        std::vector<VXTriangle> triangles;
    } cases[] = {
        {"only the placeholder", {}},
        {"corner at the vertex count", {{1, 2, 3}, {4, 3, static_cast<LONG>(kVertexCount)}}},
        {"negative corner", {{1, 2, 3}, {-4, 3, 2}}},
        {"the placeholder vertex", {{0, 2, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto triangles = Triangles(c.triangles);
        Flat flat(8, -7);
        std::int32_t count = -1;
        EXPECT_EQ(CTriangleStrips::Export(triangles, kVertexCount, 8, flat.data(), &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(flat, Flat(8, -7));
        CTriangleStrips::StripList strips{{1}};
        EXPECT_FALSE(CTriangleStrips::Build(triangles, kVertexCount, strips));
        EXPECT_TRUE(strips.empty());
    }
}
} // namespace
