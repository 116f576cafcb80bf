#include "framework/scan_framework/scanappframework/Matrix.h"
#include "framework/scan_framework/scanappframework/tests/MatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using CGrid = CMatrix<double, 3, 0>;
constexpr double kNull = DBL_MAX;

// A grid drawn row by row: a number fills all three channels of its cell, _ leaves it empty. The
// grid and its ring start empty.
CGrid Draw(const std::vector<std::vector<double>>& rows, int border = 1)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows[0].size());
    CGrid grid(width, height, border, true, kNull);
    grid.FillNull();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            for (int c = 0; c < 3; ++c)
            {
                grid.Set(x, y, c, rows[y][x]);
            }
        }
    }
    return grid;
}
constexpr double _ = kNull;

// Channel 2 of every cell, empty cells as kNull.
std::vector<std::vector<double>> Depths(const CGrid& grid)
{
    std::vector<std::vector<double>> rows(grid.GetHeight(), std::vector<double>(grid.GetWidth()));
    for (int y = 0; y < grid.GetHeight(); ++y)
    {
        for (int x = 0; x < grid.GetWidth(); ++x)
        {
            rows[y][x] = grid.IsNull(x, y, 2) ? kNull : grid.GetAt(x, y, 2);
        }
    }
    return rows;
}

std::vector<std::vector<int>> EdgeCounts(const CGrid& grid)
{
    std::vector<std::vector<int>> rows(grid.GetHeight(), std::vector<int>(grid.GetWidth()));
    for (int y = 0; y < grid.GetHeight(); ++y)
    {
        for (int x = 0; x < grid.GetWidth(); ++x)
        {
            rows[y][x] = grid.GetEdgeCount(x, y);
        }
    }
    return rows;
}

// Each filter's failure throws its own message, and the grid keeps its cells.
TEST(MatrixFilterTest, FailuresThrowTheirMessagesAndKeepTheGrid)
{
    const auto noNull = []
    {
        CGrid grid(3, 3, 1, false, 0.0);
        grid.Fill(1.0);
        return grid;
    };
    const auto noBorder = [] { return Draw({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0); };
    const struct
    {
        const char* message;
        std::function<CGrid()> grid;
        std::function<void(CGrid&)> action;
    } cases[] = {
        {"Error convolving the matrix.", noBorder, [](CGrid& g) { g.Convolve(3, 3, 0.5, 0.5, 1); }},
        {"Could not create convolution kernel.", noBorder, [](CGrid& g) { g.Convolve(3, 1, -0.5, 0.5, 1); }},
        {"Error decimating the matrix.",
         [] {
             return Draw({{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
         },
         [](CGrid& g) { g.Decimate(2); }},
        {"Error despeckling the matrix.", noBorder, [](CGrid& g) { g.Despeckle(3, 1); }},
        {"Error despeckling the matrix.", noNull, [](CGrid& g) { g.Despeckle(3, 1); }},
        {"Error patching the matrix.", noBorder, [](CGrid& g) { g.Patch(3, 1); }},
        {"Error patching the matrix.", noNull, [](CGrid& g) { g.Patch(3, 1); }},
        {"Error calculating delta matrix.", noBorder, [](CGrid& g) { g.Delta(1.0, 3, 3); }},
        {"Error interpolating the matrix.", noNull, [](CGrid& g) { g.Interpolate(2, 2, 2, 1, 0, 0); }},
        {"Error culling the matrix.", noNull, [](CGrid& g) { g.Cull(3, 3); }},
        {"Error calculating edge count matrix.", noNull, [](CGrid& g) { g.ComputeEdgeCount(true, true, 0); }},
    };
    for (const auto& c : cases)
    {
        CGrid grid = c.grid();
        const CGrid before = grid;
        EXPECT_EQ(c.message, ErrorOf([&] { c.action(grid); }));
        ASSERT_EQ(before.GetWidth(), grid.GetWidth()) << c.message;
        EXPECT_EQ(Depths(before), Depths(grid)) << c.message;
    }
}

// Filters whose arguments ask for nothing leave the grid alone, even where the same filter with
// real arguments would fail.
TEST(MatrixFilterTest, ZeroArgumentsDoNothing)
{
    const std::function<int(CGrid&)> cases[] = {
        [](CGrid& g) { return g.Despeckle(0, 1); },
        [](CGrid& g) { return g.Despeckle(3, 0); },
        [](CGrid& g) { return g.Patch(0, 1); },
        [](CGrid& g) { return g.Patch(3, 0); },
        [](CGrid& g) { return g.Delta(1.0, 0, 3); },
        [](CGrid& g) { return g.Delta(DBL_EPSILON / 2, 3, 3); },
        [](CGrid& g)
        {
            g.Convolve(3, 3, 0.5, 0.5, 0);
            g.Convolve(0, 3, 0.5, 0.5, 1);
            g.Decimate(0);
            g.Decimate(1);
            g.Interpolate(0, 0, 0, 1, 1, 1);
            g.Cull(0, 0);
            return 0;
        },
    };
    for (const auto& action : cases)
    {
        CGrid grid = Draw({{1, _, 3}, {_, 5, _}}, 0);
        const CGrid before = grid;
        EXPECT_EQ(0, action(grid));
        EXPECT_EQ(Depths(before), Depths(grid));
    }
}

TEST(MatrixFilterTest, ConvolveWeighsTheNeighboursAndDropsTheBoundary)
{
    // An impulse in the middle of a 7 × 7 grid of zeros shows the kernel itself.
    CGrid grid(7, 7, 1, true, kNull);
    grid.FillNull();
    grid.Fill(0.0);
    grid.Set(3, 3, 2, 16.0);
    grid.Convolve(3, 3, 0.5, 0.5, 1);
    EXPECT_DOUBLE_EQ(4.0, grid.GetAt(3, 3, 2));
    EXPECT_DOUBLE_EQ(2.0, grid.GetAt(2, 3, 2));
    EXPECT_DOUBLE_EQ(2.0, grid.GetAt(3, 4, 2));
    EXPECT_DOUBLE_EQ(1.0, grid.GetAt(2, 2, 2));
    EXPECT_DOUBLE_EQ(0.0, grid.GetAt(1, 1, 2));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(grid.IsNull(i, 0, 3) && grid.IsNull(0, i, 3) && grid.IsNull(i, 6, 3) &&
                    grid.IsNull(6, i, 3))
            << "the boundary ring goes: " << i;
    }
    EXPECT_TRUE(grid.GetEdgeCounts().IsEmpty());

    // Without falloff only the centre weighs: the values stay, the boundary still goes.
    CGrid flat = Draw({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    flat.Convolve(3, 3, 0, 0, 2);
    EXPECT_EQ((std::vector<std::vector<double>>{{_, _, _, _}, {_, 6, 7, _}, {_, 10, 11, _}, {_, _, _, _}}),
              Depths(flat));
}

TEST(MatrixFilterTest, ConvolveBlendsCellsNearerTheBoundaryThanTheKernelReaches)
{
    // Depth = x over a 15 × 15 grid; a 7 × 7 box kernel (radius 3). Away from the boundary the box
    // mean of a ramp is the ramp itself.
    CGrid grid(15, 15, 3, true, kNull);
    grid.FillNull();
    for (int y = 0; y < 15; ++y)
    {
        for (int x = 0; x < 15; ++x)
        {
            grid.Set(x, y, 0, 0.0);
            grid.Set(x, y, 1, 0.0);
            grid.Set(x, y, 2, x);
        }
    }
    grid.Convolve(7, 7, 1.0, 1.0, 1);
    EXPECT_DOUBLE_EQ(7.0, grid.GetAt(7, 7, 2));
    // Cell (1, 7) lies 2 cells from the boundary: its window's empty columns −2 and −1 count with
    // its own depth 1, giving (1 + 1 + 0 + 1 + 2 + 3 + 4) / 7, blended half and half with 1.
    EXPECT_DOUBLE_EQ(0.5 * 12.0 / 7.0 + 0.5 * 1.0, grid.GetAt(1, 7, 2));
    EXPECT_TRUE(grid.IsNull(0, 7, 3));
    EXPECT_DOUBLE_EQ(3.0, grid.GetAt(3, 7, 2));
}

TEST(MatrixFilterTest, DecimateKeepsEveryFactorthCellWithTheMedianBandDepth)
{
    CGrid grid =
        Draw({{1, 1, 1, 1, 1}, {1, 1.00, 1.02, 1, 1}, {1, 5.0, _, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 9}});
    grid.Set(2, 2, 0, 20.0);
    grid.Set(2, 2, 1, 21.0);
    grid.SetROI(1, 3, 1, 3);
    grid.Decimate(2);
    ASSERT_EQ(2, grid.GetWidth());
    ASSERT_EQ(2, grid.GetHeight());
    // Cell (2, 2) samples the block (1..2, 1..2): 1.00, 1.02, 5.0 and an empty cell; median 1.02.
    EXPECT_DOUBLE_EQ(1.01, grid.GetAt(1, 1, 2));
    EXPECT_EQ(20.0, grid.GetAt(1, 1, 0)) << "x and y are the kept cell's own";
    EXPECT_EQ(21.0, grid.GetAt(1, 1, 1));
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    grid.GetROI(x0, x1, y0, y1);
    EXPECT_EQ(0, x0);
    EXPECT_EQ(1, x1);
    EXPECT_EQ(1, y1);
    EXPECT_TRUE(grid.IsNull(0, 0, 3)) << "cells outside the region the source gave are empty, not zero";

    CGrid whole = Draw({{1, 1, 1, 1, 9}, {1, 1, 1, 1, 9}, {1, 1, 1, 1, 9}, {1, 1, 1, 1, 9}, {9, 9, 9, 9, 9}});
    whole.Decimate(2);
    EXPECT_EQ((std::vector<std::vector<double>>{{1, 1}, {1, 1}}), Depths(whole))
        << "column 4 and row 4 feed no cell of their own";

    CGrid single = Draw({{1}});
    single.Decimate(2);
    EXPECT_TRUE(single.IsEmpty());
    single.GetROI(x0, x1, y0, y1);
    EXPECT_EQ(0, x1);
    EXPECT_EQ(0, y1);
}

TEST(MatrixFilterTest, DecimateOneChannelNeedsHalfTheBlock)
{
    CMatrix<float, 1, 0> grid(4, 2, 0, true, FLT_MAX);
    grid.FillNull();
    grid.Set(0, 0, 0, 2.0f);
    grid.Set(1, 0, 0, 2.02f);
    grid.Set(2, 0, 0, 2.03f);
    grid.Set(2, 1, 0, 7.0f);
    grid.Decimate1(2);
    ASSERT_EQ(2, grid.GetWidth());
    ASSERT_EQ(1, grid.GetHeight());
    EXPECT_TRUE(grid.IsNull(0, 0, 0)) << "one value where a 2 x 2 block needs two";
    EXPECT_FLOAT_EQ(2.025f, grid.GetAt(1, 0, 0));
}

TEST(MatrixFilterTest, DespeckleAndPatchCountNeighbours)
{
    CGrid speckles = Draw({{_, _, _, 1, 1}, {_, 5, 1, 1, 1}, {1, 1, 1, 1, 1}});
    // (1, 1) has the empty cells (0, 0), (1, 0), (2, 0) and (0, 1) around it; (2, 1) has two.
    speckles.Despeckle(3, 1);
    EXPECT_TRUE(speckles.IsNull(1, 1, 2));
    EXPECT_FALSE(speckles.IsNull(2, 1, 2));

    CGrid hole = Draw({{1, 2, 3}, {4, _, 6}, {7, 8, 9}});
    EXPECT_EQ(3, hole.Patch(8, 1)) << "one cell, three channels";
    EXPECT_DOUBLE_EQ(5.0, hole.GetAt(1, 1, 2));
    CGrid open = Draw({{1, 2, 3}, {4, _, 6}, {7, 8, _}});
    EXPECT_EQ(0, open.Patch(8, 1));
    EXPECT_TRUE(open.IsNull(1, 1, 2));
}

TEST(MatrixFilterTest, InterpolateFillsGapsEveryDirectionFilled)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<double>> grid;
        unsigned rowGap, columnGap, diagonalGap;
        double rowWeight, columnWeight, diagonalWeight;
        std::vector<std::vector<double>> expected;
    } cases[] = {
        {"a row gap", {{1.0, _, _, 4.0}}, 2, 0, 0, 1, 0, 0, {{1.0, 2.0, 3.0, 4.0}}},
        {"no limit", {{1.0, _, _, 4.0}}, 0, 1, 0, 1, 0, 0, {{1.0, 2.0, 3.0, 4.0}}},
        {"a gap over the limit", {{1.0, _, _, 4.0}}, 1, 0, 0, 1, 0, 0, {{1.0, _, _, 4.0}}},
        {"gaps at the ends", {{_, 1.0, _, 4.0, _}}, 5, 0, 0, 1, 0, 0, {{_, 1.0, 2.5, 4.0, _}}},
        {"filled by the row only", {{1.0, _, _, 4.0}}, 2, 2, 0, 0.5, 0.5, 0, {{1.0, _, _, 4.0}}},
        {"row and column halves",
         {{_, 2.0, _}, {2.0, _, 4.0}, {_, 4.0, _}},
         1,
         1,
         0,
         0.5,
         0.5,
         0,
         {{_, 2.0, _}, {2.0, 3.0, 4.0}, {_, 4.0, _}}},
        {"both diagonals",
         {{2.0, _, 2.0}, {_, _, _}, {4.0, _, 4.0}},
         0,
         0,
         1,
         0,
         0,
         0.5,
         {{2.0, _, 2.0}, {_, 3.0, _}, {4.0, _, 4.0}}},
    };
    for (const auto& c : cases)
    {
        CGrid grid = Draw(c.grid);
        grid.Interpolate(c.rowGap, c.columnGap, c.diagonalGap, c.rowWeight, c.columnWeight, c.diagonalWeight);
        EXPECT_EQ(c.expected, Depths(grid)) << c.name;
    }
}

TEST(MatrixFilterTest, CullRemovesShortRunsBetweenGaps)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<double>> grid;
        int lineMinimum, diagonalMinimum;
        std::vector<std::vector<double>> expected;
    } cases[] = {
        {"bounded run goes, run at the line end stays",
         {{_, 1, 1, _, 1, 1, 1, _, 1, 1}},
         3,
         0,
         {{_, _, _, _, 1, 1, 1, _, 1, 1}}},
        {"a short run at the line start goes", {{1, 1, _, 1, 1, 1}}, 3, 0, {{_, _, _, 1, 1, 1}}},
        {"minimum 0 removes nothing", {{_, 1, _, 1, _}}, 0, 0, {{_, 1, _, 1, _}}},
        {"a column run", {{1, 1}, {_, 1}, {1, 1}, {_, 1}}, 2, 0, {{_, 1}, {_, 1}, {_, 1}, {_, 1}}},
        {"an anti-diagonal run", {{1, _, _}, {_, 1, _}, {_, _, _}}, 0, 2, {{1, _, _}, {_, _, _}, {_, _, _}}},
    };
    for (const auto& c : cases)
    {
        CGrid grid = Draw(c.grid);
        grid.Cull(c.lineMinimum, c.diagonalMinimum);
        EXPECT_EQ(c.expected, Depths(grid)) << c.name;
    }
}

TEST(MatrixFilterTest, DeltaEmptiesCellsAtDepthJumps)
{
    CGrid grid = Draw({{1, 1, 1, 1}, {1, 1, 9, 1}, {1, 1, 1, 1}});
    EXPECT_EQ(9, grid.Delta(4.0, 3, 0)) << "the 3 x 3 cells around the jump";
    EXPECT_TRUE(grid.IsNull(1, 0, 0));
    EXPECT_FALSE(grid.IsNull(1, 0, 2)) << "only the first channel is emptied";
    EXPECT_FALSE(grid.IsNull(0, 0, 0));

    CGrid windowed = Draw({{1, 1, 1, 1}, {1, 1, 9, 1}, {1, 1, 1, 1}});
    windowed.SetROI(0, 0, 0, 2);
    EXPECT_EQ(0, windowed.Delta(0.5, 3, 3)) << "cells outside the region hold depths, not spreads";
}

TEST(MatrixFilterTest, EdgeCountMeasuresDistancesToTheDataBoundary)
{
    CGrid full = Draw({{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
    full.ComputeEdgeCount(true, true, 0);
    EXPECT_EQ((std::vector<std::vector<int>>{
                  {1, 1, 1, 1, 1}, {1, 2, 2, 2, 1}, {1, 2, 3, 2, 1}, {1, 2, 2, 2, 1}, {1, 1, 1, 1, 1}}),
              EdgeCounts(full));

    CGrid gap = Draw({{1, 1, 1, _, _, _}, {1, 1, 1, _, _, _}, {1, 1, 1, _, _, _}});
    gap.ComputeEdgeCount(true, true, 0);
    EXPECT_EQ(
        (std::vector<std::vector<int>>{{1, 1, 1, -1, -2, -3}, {1, 2, 1, -1, -2, -3}, {1, 1, 1, -1, -2, -3}}),
        EdgeCounts(gap));
    gap.ComputeEdgeCount(false, true, 0);
    EXPECT_EQ(0, gap.GetEdgeCount(4, 1)) << "without gap distances empty cells count 0";

    // Negative depths count as empty unless the grid is used as it is.
    CGrid negative = Draw({{1, 1, 1}, {1, 1, 1}, {1, 1, -1}});
    negative.ComputeEdgeCount(true, false, 2);
    EXPECT_EQ(-1, negative.GetEdgeCount(2, 2));
    negative.ComputeEdgeCount(true, true, 2);
    EXPECT_EQ(1, negative.GetEdgeCount(2, 2));

    // A one-cell tail sticking out of the data is no part of the outline.
    CGrid tail = Draw({{1, 1, 1, _, _}, {1, 1, 1, 1, 1}, {1, 1, 1, _, _}});
    tail.ComputeEdgeCount(true, true, 0);
    EXPECT_EQ(-1, tail.GetEdgeCount(4, 1));

    CGrid wholeCells(2, 2, 1, false, 0.0);
    wholeCells.ComputeEdgeCount(true, true, 3);
    EXPECT_EQ(1, wholeCells.GetEdgeCount(1, 1)) << "whole cells without a null value are all data";
}

// The model store's grids run the same filters.
TEST(MatrixFilterTest, ModelStoreGridsRunTheSameFilters)
{
    CMatrix<float, 1, 0> depths(3, 3, 1, true, FLT_MAX);
    depths.FillNull();
    depths.Fill(2.0f);
    depths.Set(1, 1, 0, FLT_MAX);
    EXPECT_EQ(1, depths.Patch(8, 1));
    EXPECT_FLOAT_EQ(2.0f, depths.GetAt(1, 1, 0));
    depths.Set(2, 2, 0, 10.0f);
    EXPECT_EQ(4, depths.Delta(5.0, 3, 3));

    CMatrix<int, 1, 0> counts(4, 1, 0, true, -1);
    counts.FillNull();
    counts.Set(0, 0, 0, 10);
    counts.Set(3, 0, 0, 40);
    counts.Interpolate(2, 0, 0, 1.0, 0.0, 0.0);
    EXPECT_EQ(20, counts.GetAt(1, 0, 0));
    EXPECT_EQ(30, counts.GetAt(2, 0, 0));

    CMatrix<bool, 1, 0> mask(3, 3, 1, true, false);
    mask.Fill(true);
    mask.ComputeEdgeCount(true, true, 0);
    EXPECT_EQ(2, mask.GetEdgeCount(1, 1));
}

TEST(MatrixFilterTest, NotANumberAndInfiniteDepthsStayWhatTheyAre)
{
    CGrid grid = Draw({{1, 1, 1}, {1, NAN, 1}, {1, 1, 1}});
    grid.Set(0, 0, 2, INFINITY);
    grid.Convolve(3, 3, 0.5, 0.5, 1);
    EXPECT_TRUE(grid.IsNull(0, 0, 3));
    EXPECT_TRUE(std::isnan(grid.GetAt(1, 1, 2))) << "no depth is made up from a missing one";
}

} // namespace
