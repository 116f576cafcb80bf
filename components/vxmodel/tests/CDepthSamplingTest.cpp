// Which camera pixel each cell of a scan's depth grid was measured at.

#include "components/vxmodel/CDepthSampling.h"

#include <gtest/gtest.h>

namespace
{
VXDepthParms Depth(LONG redOnly, std::int32_t uScale, std::int32_t vScale)
{
    VXDepthParms depth{};
    depth.enable_red_only = redOnly;
    depth.uScale = uScale;
    depth.vScale = vScale;
    return depth;
}

TEST(CDepthSamplingTest, TheRowPhaseFollowsTheRegionHeightOnHalfResolutionGrids)
{
    struct Case
    {
        std::int32_t uScale, vScale;
        std::int64_t height, phase;
    };
    const Case cases[] = {{2, 2, 480, 2}, {2, 2, 482, 0}, {3, 2, 480, 2},
                          {3, 2, 481, 0}, {1, 1, 480, 0}, {2, 1, 480, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.phase, CDepthSampling(Depth(0, c.uScale, c.vScale), 10, 10 + c.height).RowPhase())
            << c.uScale << "x" << c.vScale << " " << c.height;
    }
}

TEST(CDepthSamplingTest, CellsMapToTheirPixels)
{
    constexpr std::int64_t kWidth = 1000;
    struct Case
    {
        const char* name;
        VXDepthParms depth;
        std::int64_t bottom, i, j, row, column;
    };
    // Region from (left 20, top 10).
    const Case cases[] = {
        {"full resolution", Depth(0, 1, 1), 490, 3, 5, 13, 25},
        {"red only doubles the steps and takes the next column", Depth(1, 1, 1), 490, 3, 5, 16, 31},
        // Height 480: phase 2; odd rows step back a row, odd columns a column.
        {"half resolution, even cell", Depth(0, 2, 2), 490, 2, 4, 2 * 2 + 2 + 10, 20 + 8},
        {"half resolution, odd cell", Depth(0, 2, 2), 490, 3, 5, 3 * 2 - 1 + 2 + 10, 20 + 10 - 1},
        {"half resolution, height 482", Depth(0, 2, 2), 492, 3, 5, 3 * 2 - 1 + 10, 20 + 10 - 1},
        {"half resolution red only", Depth(1, 2, 2), 490, 3, 5, 3 * 4 + 2 + 10, 1 + 20 + 20},
        {"three by two", Depth(0, 3, 2), 490, 3, 5, 3 * 2 - 1 + 2 + 10, 1 + 20 + 15},
    };
    for (const Case& c : cases)
    {
        const CDepthSampling sampling(c.depth, 10, c.bottom);
        EXPECT_EQ(c.row * kWidth + c.column, sampling.MapIndex(c.i, c.j, 20, 10, kWidth)) << c.name;
    }
}
} // namespace
