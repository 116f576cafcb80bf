#include "framework/scan_framework/scanappframework/Matrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
using CGrid = CMatrix<double, 3, 0>;

// A grid of the given size with samples in the cells whose columns and rows are listed.
CGrid Sampled(int width, int height, const std::vector<int>& columns, const std::vector<int>& rows)
{
    CGrid grid(width, height, 1, true, DBL_MAX);
    grid.FillNull();
    for (const int x : columns)
    {
        for (const int y : rows)
        {
            for (int c = 0; c < 3; ++c)
            {
                grid.SetAt(x, y, c, x * 10 + y + c * 0.5);
            }
        }
    }
    return grid;
}

TEST(MatrixTextureMappingTest, CompactionKeepsTheSampledLinesAndRecordsTheStep)
{
    CGrid grid = Sampled(9, 9, {1, 4, 7}, {1, 4, 7});
    grid.Compact();
    ASSERT_EQ(grid.GetWidth(), 3);
    ASSERT_EQ(grid.GetHeight(), 3);
    EXPECT_EQ(grid.GetFrameScale(), 3);
    EXPECT_EQ(grid.GetFrameU(), 1) << "the data's bounds first crop the grid";
    EXPECT_EQ(grid.GetFrameV(), 1);
    EXPECT_EQ(grid.GetFrameUEnd(), 7);
    EXPECT_EQ(grid.GetFrameVEnd(), 7);
    EXPECT_EQ(grid.GetAt(2, 1, 0), 74.0);
    EXPECT_EQ(grid.GetAt(2, 1, 2), 75.0);
    EXPECT_TRUE(grid.IsNull(-1, 0, 0)) << "the ring stays empty";
}

TEST(MatrixTextureMappingTest, CompactionLeavesAnIrregularGridAlone)
{
    struct SCase
    {
        const char* name;
        std::vector<int> columns;
        std::int32_t scale;
    };
    const SCase cases[] = {{"extra column", {0, 1, 3, 6}, 1}, {"all empty", {}, -1}};
    for (const SCase& test : cases)
    {
        CGrid grid = Sampled(7, 7, test.columns, {0, 3, 6});
        grid.Compact();
        EXPECT_EQ(grid.GetWidth(), 7) << test.name;
        EXPECT_EQ(grid.GetFrameScale(), test.scale) << test.name;
    }
}

TEST(MatrixTextureMappingTest, LooksUpThePixelsOfTheGridsFrame)
{
    CGrid grid = Sampled(4, 4, {0, 1, 2, 3}, {0, 1, 2, 3});
    grid.SetFrame(0, 8, 0, 8, 2);
    const bool none[4] = {false, false, false, false};
    float weights[4];
    int x = 0;
    int y = 0;
    EXPECT_EQ(grid.TextureToCells(5, 6, x, y, none, weights), 2);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
    EXPECT_TRUE(grid.TextureToCell(4, 6, x, y));
    EXPECT_TRUE(grid.TextureToNearestCell(4.5f, 4.5f, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
}

TEST(MatrixTextureMappingTest, TracesTheOutlineOfTheEdgeCounts)
{
    CGrid grid = Sampled(5, 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
    std::vector<CMatrixContour> contours(1);
    EXPECT_FALSE(grid.TraceBoundaries(contours)) << "no edge counts yet";
    EXPECT_EQ(contours.size(), 1u);
    grid.ComputeEdgeCount();
    ASSERT_TRUE(grid.TraceBoundaries(contours));
    ASSERT_EQ(contours.size(), 1u);
    ASSERT_EQ(contours[0].steps.size(), 16u);
    EXPECT_EQ(contours[0].steps[1].y, 1) << "down the left column first";
    EXPECT_EQ(grid.GetEdgeCount(0, 0), 1) << "tracing works on a copy";
}
} // namespace
