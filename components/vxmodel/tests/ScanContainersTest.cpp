// The scan's own grid operations and containers: replacing disabled samples, the island guard,
// decimation with its fix-up, the filter border and the connected-triangle records.

#include "components/vxmodel/CLumpArrayEx.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CVXLUTIndex.h"
#include "components/vxmodel/StoreMatrixOperations.h"

#include <gtest/gtest.h>

namespace
{
using CFloatGrid = CMatrix<float, 1, 0>;

CFloatGrid Grid(int width, int height, float value)
{
    CFloatGrid grid(width, height, 1, true, 0.0f);
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            grid.SetAt(x, y, 0, value);
        }
    }
    return grid;
}

TEST(ScanContainersTest, DisabledSamplesBecomeTheirMagnitudeOrNoSample)
{
    for (const bool toZero : {false, true})
    {
        CFloatGrid grid = Grid(3, 1, 0.0f);
        grid.SetAt(0, 0, 0, -2.5f);
        grid.SetAt(2, 0, 0, 3.0f);
        ReplaceNegatives(grid, toZero, 0);
        EXPECT_EQ(toZero ? 0.0f : 2.5f, grid.GetAt(0, 0, 0));
        EXPECT_EQ(0.0f, grid.GetAt(1, 0, 0));
        EXPECT_EQ(3.0f, grid.GetAt(2, 0, 0));
    }
}

TEST(ScanContainersTest, IslandsAreOnlyLookedForOnAGridThatHoldsTheGap)
{
    struct SCase
    {
        const char* name;
        int width, height;
        unsigned ortho, diag;
        bool centreRemoved;
    };
    const SCase cases[] = {
        {"a lone centre sample", 3, 3, 2, 0, true},
        {"gaps of 0", 3, 3, 0, 0, false},
        {"a gap taller than the grid", 3, 2, 3, 0, false},
        {"a diagonal gap wider than the grid", 3, 3, 0, 4, false},
    };
    for (const SCase& c : cases)
    {
        CFloatGrid grid = Grid(c.width, c.height, 0.0f);
        grid.SetAt(1, 1, 0, 5.0f);
        RemoveIslands(grid, c.ortho, c.diag);
        EXPECT_EQ(c.centreRemoved, grid.IsNull(1, 1, 0)) << c.name;
    }
    CFloatGrid full = Grid(3, 3, 5.0f);
    RemoveIslands(full, 2, 0);
    EXPECT_EQ(9, full.CountNonNull());
}

TEST(ScanContainersTest, DecimationKeepsTheSourceCellsWhereTheAverageServesBadly)
{
    CFloatGrid grid(4, 4, 1, true, 0.0f);
    for (int x = 0; x < 4; ++x)
    {
        for (int y = 0; y < 4; ++y)
        {
            grid.SetAt(x, y, 0, 10.0f + 0.01f * static_cast<float>(x) + 0.03f * static_cast<float>(y));
        }
    }
    const CFloatGrid source = grid;
    DecimateWithFixUp(grid, 2);
    ASSERT_EQ(2, grid.GetWidth());
    ASSERT_EQ(2, grid.GetHeight());
    // The block of cell (0, 0) has a single cell inside the grid.
    EXPECT_TRUE(grid.IsNull(0, 0, 0));
    EXPECT_EQ(source.GetAt(2, 0, 0), grid.GetAt(1, 0, 0));
    EXPECT_EQ(source.GetAt(0, 2, 0), grid.GetAt(0, 1, 0));
    EXPECT_EQ(source.GetAt(2, 2, 0), grid.GetAt(1, 1, 0));
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    grid.GetROI(x0, x1, y0, y1);
    EXPECT_EQ(1, x1);
    EXPECT_EQ(1, y1);

    CFloatGrid unchanged = source;
    DecimateWithFixUp(unchanged, 1);
    EXPECT_EQ(4, unchanged.GetWidth());
}

TEST(ScanContainersTest, TheFilterBorderCoversTheLargestEnabledKernel)
{
    VXFilterParms none{};
    VXFilterParms despeckle{};
    despeckle.enable_despeckle = 1;
    VXFilterParms patch{};
    patch.enable_patch = 1;
    VXFilterParms convolve{};
    convolve.convolve_width = 7;
    VXFilterParms outlier = despeckle;
    outlier.outlier_height = 9;
    VXFilterParms defaults = CScanParms().m_filter;
    const std::pair<VXFilterParms, LONG> cases[] = {
        {none, 0}, {despeckle, 1}, {patch, 1}, {convolve, 3}, {outlier, 4}, {defaults, 1},
    };
    for (const auto& [parms, border] : cases)
    {
        EXPECT_EQ(border, CScanParms::FilterBorder(parms));
    }
}

TEST(ScanContainersTest, NewConnectedTriangleRecordsAreUnset)
{
    CLumpArrayEx<CVXLUTIndex> records(CVXLUTIndex::kLumpSize);
    records.SetAtGrow(CVXLUTIndex::kLumpSize + 1, CVXLUTIndex{1, 2, 3, 4});
    for (const std::uint32_t i : {0u, CVXLUTIndex::kLumpSize})
    {
        EXPECT_EQ(0, records[i].x);
        EXPECT_EQ(0, records[i].layer);
        EXPECT_EQ(-1, records[i].zipperIndex);
    }
    EXPECT_EQ(4, records[CVXLUTIndex::kLumpSize + 1].zipperIndex);
}
} // namespace
