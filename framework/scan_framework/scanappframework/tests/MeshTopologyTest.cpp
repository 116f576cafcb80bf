#include "framework/scan_framework/scanappframework/MeshTopology.h"

#include "framework/scan_framework/scanappframework/tests/MeshTestGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using SCell = CMeshTopology::SCell;

// The corners of the 2 x 2 grid's one quad.
constexpr SCell kA{0, 0};
constexpr SCell kB{1, 0};
constexpr SCell kC{0, 1};
constexpr SCell kD{1, 1};

std::vector<std::vector<std::pair<int, int>>> TrianglesOf(const CMeshTopology& topology)
{
    std::vector<std::vector<std::pair<int, int>>> triangles;
    for (const auto& triangle : topology.GetTriangles())
    {
        triangles.push_back({});
        for (const auto& cell : triangle.cells)
        {
            triangles.back().emplace_back(cell.x, cell.y);
        }
    }
    return triangles;
}

std::vector<std::pair<int, int>> Corners(std::initializer_list<SCell> cells)
{
    std::vector<std::pair<int, int>> corners;
    for (const SCell& cell : cells)
    {
        corners.emplace_back(cell.x, cell.y);
    }
    return corners;
}

struct SQuadCase
{
    const char* name;
    std::function<void(CMeshTestGrid&)> setup;
    double maxGap;
    std::vector<std::vector<std::pair<int, int>>> triangles;
    // cellTriangles of the quad, channels 0 and 1.
    std::int32_t first;
    std::int32_t second;
    // Vertex index of A, B, C, D after numbering.
    std::int32_t indices[4];
};

class MeshTopologyQuadTest : public ::testing::TestWithParam<SQuadCase>
{
};

TEST_P(MeshTopologyQuadTest, MakesTheTrianglesOfTheQuad)
{
    const SQuadCase& test = GetParam();
    CMeshTestGrid grid(2, 2);
    grid.FillPlane();
    test.setup(grid);
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(grid.View(), test.maxGap, stop));
    EXPECT_EQ(TrianglesOf(topology), test.triangles);
    EXPECT_EQ(topology.GetCellTriangle(0, 0, 0), test.first);
    EXPECT_EQ(topology.GetCellTriangle(0, 0, 1), test.second);
    const SCell corners[4] = {kA, kB, kC, kD};
    for (int corner = 0; corner < 4; ++corner)
    {
        EXPECT_EQ(topology.GetVertexIndex(corners[corner]), test.indices[corner]) << "corner " << corner;
    }
    EXPECT_EQ(topology.GetVertices().size(),
              static_cast<std::size_t>(std::count_if(std::begin(test.indices), std::end(test.indices),
                                                     [](std::int32_t index) { return index >= 0; })));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Quads, MeshTopologyQuadTest,
    ::testing::Values(SQuadCase{"PlaneWithoutLimit",
                                [](CMeshTestGrid&) {},
                                0.0,
                                {Corners({kA, kC, kB}), Corners({kD, kB, kC})},
                                1,
                                2,
                                {0, 2, 1, 3}},
                      SQuadCase{"TinyLimitMeansNone",
                                [](CMeshTestGrid&) {},
                                1e-20,
                                {Corners({kA, kC, kB}), Corners({kD, kB, kC})},
                                1,
                                2,
                                {0, 2, 1, 3}},
                      SQuadCase{
                          "BothDiagonalsTooLong", [](CMeshTestGrid&) {}, 1.2, {}, -1, -1, {-2, -2, -2, -2}},
                      SQuadCase{"NullCornerC",
                                [](CMeshTestGrid& grid) { grid.SetNull(0, 1); },
                                0.0,
                                {Corners({kB, kA, kD})},
                                -1,
                                1,
                                {1, 0, -1, 2}},
                      SQuadCase{"OnlyTheOtherDiagonalShort",
                                [](CMeshTestGrid& grid) { grid.Set(1, 0, 2.0, -1.0, 0.0); },
                                1.5,
                                {Corners({kC, kD, kA})},
                                1,
                                -1,
                                {2, -2, 0, 1}},
                      SQuadCase{"TwoNullCorners",
                                [](CMeshTestGrid& grid)
                                {
                                    grid.SetNull(0, 0);
                                    grid.SetNull(1, 1);
                                },
                                0.0,
                                {},
                                -1,
                                -1,
                                {-1, -2, -2, -1}},
                      SQuadCase{"NaNSampleJoinsNothing",
                                [](CMeshTestGrid& grid) { grid.Set(1, 1, 1.0, 1.0, kNaN); },
                                0.0,
                                {Corners({kA, kC, kB})},
                                1,
                                -1,
                                {0, 2, 1, -2}},
                      SQuadCase{"InfiniteLimitStillRefusesAnInfiniteSample",
                                [](CMeshTestGrid& grid) { grid.Set(0, 0, kInfinity, 0.0, 0.0); },
                                kInfinity,
                                {Corners({kD, kB, kC})},
                                -1,
                                1,
                                {-2, 1, 2, 0}},
                      SQuadCase{"InfiniteSampleJoinsNothing",
                                [](CMeshTestGrid& grid) { grid.Set(0, 0, kInfinity, 0.0, 0.0); },
                                0.0,
                                {Corners({kD, kB, kC})},
                                -1,
                                1,
                                {-2, 1, 2, 0}}),
    [](const ::testing::TestParamInfo<SQuadCase>& info) { return std::string(info.param.name); });

TEST(MeshTopologyTest, NumbersVerticesByFirstUseColumnByColumn)
{
    CMeshTestGrid grid(3, 2);
    grid.FillPlane();
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(grid.View(), 0.0, stop));
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    std::vector<std::pair<int, int>> vertices;
    for (std::size_t i = 0; i < topology.GetVertices().size(); ++i)
    {
        const SCell& cell = topology.GetVertices()[i];
        vertices.emplace_back(cell.x, cell.y);
        EXPECT_EQ(topology.GetVertexIndex(cell), static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(vertices, expected);
    EXPECT_EQ(topology.GetCellTriangle(1, 0, 0), 3);
    EXPECT_EQ(topology.GetCellTriangle(1, 0, 1), 4);
    EXPECT_EQ(topology.GetCellTriangle(2, 0, 0), -1) << "the last column starts no quad";
}

TEST(MeshTopologyTest, RecordsTheExtentOfEveryRowAndColumn)
{
    CMeshTestGrid grid(3, 3);
    grid.FillPlane();
    for (int x = 0; x < 3; ++x)
    {
        grid.SetNull(x, 2);
    }
    grid.Set(1, 0, 1.5, -4.0, 0.0);
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(grid.View(), 0.0, stop));
    const auto& columns = topology.GetColumnRanges();
    const auto& rows = topology.GetRowRanges();
    EXPECT_EQ(columns[1].max, 1.5);
    EXPECT_EQ(columns[1].min, 1.0);
    EXPECT_EQ(rows[0].max, 0.0);
    EXPECT_EQ(rows[0].min, -4.0);
    EXPECT_EQ(rows[2].max, -DBL_MAX) << "a row without samples keeps its start values";
    EXPECT_EQ(rows[2].min, DBL_MAX);
}

struct SFailureCase
{
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool stop;
};

class MeshTopologyFailureTest : public ::testing::TestWithParam<SFailureCase>
{
};

TEST_P(MeshTopologyFailureTest, GivesNoTopology)
{
    const SFailureCase& test = GetParam();
    CMeshTestGrid grid(test.width, test.height);
    grid.FillPlane();
    CMeshTopology topology;
    std::atomic<bool> stop{test.stop};
    EXPECT_FALSE(topology.Triangulate(grid.View(), 0.0, stop));
    EXPECT_TRUE(topology.GetTriangles().empty());
    EXPECT_TRUE(topology.GetVertices().empty());
    EXPECT_FALSE(stop.load()) << "the flag is cleared by whoever acts on it";
}

INSTANTIATE_TEST_SUITE_P(
    Grids, MeshTopologyFailureTest,
    ::testing::Values(SFailureCase{"Empty", 0, 0, false}, SFailureCase{"OneRow", 5, 1, false},
                      SFailureCase{"OneColumn", 1, 5, false}, SFailureCase{"Stopped", 4, 4, true}),
    [](const ::testing::TestParamInfo<SFailureCase>& info) { return std::string(info.param.name); });

TEST(MeshTopologyTest, AnAllNullGridHasAnEmptyTopology)
{
    CMeshTestGrid grid(3, 3);
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    EXPECT_TRUE(topology.Triangulate(grid.View(), 0.0, stop));
    EXPECT_TRUE(topology.GetTriangles().empty());
    EXPECT_EQ(topology.GetVertexIndex(1, 1), CMeshTopology::kNullCell);
}

TEST(MeshTopologyTest, ATriangulationStartsFromScratch)
{
    CMeshTestGrid grid(2, 2);
    grid.FillPlane();
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(grid.View(), 0.0, stop));
    ASSERT_TRUE(topology.Triangulate(grid.View(), 1.2, stop));
    EXPECT_TRUE(topology.GetTriangles().empty());
    EXPECT_EQ(topology.GetCellTriangle(0, 0, 0), -1);
    EXPECT_EQ(topology.GetVertexIndex(kD), CMeshTopology::kUnusedSample);
}
} // namespace
