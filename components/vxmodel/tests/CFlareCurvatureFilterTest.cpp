// The flare filter on small synthetic depth grids: a clean plane stays, flare next to a hole and
// the steep rim of a sphere are cleared, and the steep limit grows with the length of the gap.

#include "components/vxmodel/CFlareCurvatureFilter.h"
#include "components/vxmodel/CScanParms.h"
#include "shared/system/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// 40 columns over x from -1 to 1 seen at depth about 10: a column is 0.05 wide, the camera angles
// span -0.1 .. 0.1 rad, so the reference distance is about 10. The laser lies far along z, so its
// angle is nearly 0 in every column.
constexpr std::uint32_t kWidth = 40;
constexpr float kFx1 = -1.0f, kFx2 = 1.0f, kFx3 = -0.1f, kFx4 = 0.1f;
constexpr float kPoint[3] = {0.0f, 0.0f, 1.0e6f};

struct Grid
{
    std::uint32_t width = kWidth;
    std::uint32_t height = 0;
    std::vector<float> cells;

    Grid(std::uint32_t rows, const std::function<float(std::uint32_t, std::uint32_t)>& depth) : height(rows)
    {
        for (std::uint32_t r = 0; r < rows; ++r)
        {
            for (std::uint32_t c = 0; c < width; ++c)
            {
                cells.push_back(depth(c, r));
            }
        }
    }
    float At(std::uint32_t c, std::uint32_t r) const { return cells[r * width + c]; }
    void Run(std::uint32_t window, std::uint32_t gap)
    {
        CFlareCurvatureFilter filter(window, gap, kPoint, 25.0, 10.0);
        filter.Filter(cells.data(), width, height, width * sizeof(float), kFx1, kFx2, kFx3, kFx4);
    }
};

// Every sample is kept as it was or cleared, and the middle row's cleared columns are returned.
std::vector<std::uint32_t> ClearedOfMiddleRow(const Grid& before, const Grid& after)
{
    for (std::size_t i = 0; i < before.cells.size(); ++i)
    {
        EXPECT_TRUE(after.cells[i] == before.cells[i] || after.cells[i] == 0.0f) << "cell " << i;
    }
    std::vector<std::uint32_t> cleared;
    const std::uint32_t row = before.height / 2;
    for (std::uint32_t c = 0; c < before.width; ++c)
    {
        if (before.At(c, row) != 0.0f && after.At(c, row) == 0.0f)
        {
            cleared.push_back(c);
        }
    }
    return cleared;
}

using Columns = std::vector<std::uint32_t>;

TEST(CFlareCurvatureFilterTest, ACleanPlaneStaysAndAHoleLosesOnlyItsBorderSample)
{
    const Grid plane(5, [](std::uint32_t, std::uint32_t) { return 10.0f; });
    Grid filtered = plane;
    filtered.Run(4, 2);
    EXPECT_EQ(plane.cells, filtered.cells);

    // A hole of columns 18 .. 25: the sample before it has no neighbour to judge its slope by.
    const Grid holed(5, [](std::uint32_t c, std::uint32_t) { return c >= 18 && c <= 25 ? 0.0f : 10.0f; });
    filtered = holed;
    filtered.Run(4, 2);
    EXPECT_EQ(Columns({17}), ClearedOfMiddleRow(holed, filtered));
}

TEST(CFlareCurvatureFilterTest, GridsOfOneOrTwoRowsAndDegenerateExtentsAreLeftAlone)
{
    // A steep ramp into a hole, which three rows would lose.
    const auto flare = [](std::uint32_t c, std::uint32_t) { return c >= 20 ? 0.0f : 10.0f - 0.4f * c; };
    struct Case
    {
        std::uint32_t rows;
        float fx2, fx4;
    };
    for (const Case& test :
         {Case{1, kFx2, kFx4}, Case{2, kFx2, kFx4}, Case{5, kFx1, kFx4}, Case{5, kFx2, kFx3}})
    {
        Grid grid(test.rows, flare);
        const std::vector<float> before = grid.cells;
        CFlareCurvatureFilter filter(4, 2, kPoint, 25.0, 10.0);
        filter.Filter(grid.cells.data(), grid.width, grid.height, grid.width * sizeof(float), kFx1, test.fx2,
                      kFx3, test.fx4);
        EXPECT_EQ(before, grid.cells) << test.rows << " rows, fx2 " << test.fx2 << ", fx4 " << test.fx4;
    }
    Grid three(3, flare);
    three.Run(4, 2);
    EXPECT_EQ(0.0f, three.At(17, 1));
}

TEST(CFlareCurvatureFilterTest, FlareRunningIntoAHoleIsClearedAndThePlaneBeforeItStays)
{
    // A plane at 10 whose last samples before the hole at 20 .. 27 fall steeply towards the camera.
    const Grid grid(5,
                    [](std::uint32_t c, std::uint32_t)
                    {
                        if (c >= 20 && c <= 27)
                        {
                            return 0.0f;
                        }
                        return c >= 16 && c < 20 ? 10.0f - 0.4f * static_cast<float>(c - 15) : 10.0f;
                    });
    Grid filtered = grid;
    filtered.Run(8, 2);
    // The window reaches back to column 12; a flare sample takes up to three samples before it
    // along, so the plane loses columns 13 .. 15 and keeps 12 and all before it.
    EXPECT_EQ(Columns({13, 14, 15, 16, 17, 18, 19}), ClearedOfMiddleRow(grid, filtered));
}

TEST(CFlareCurvatureFilterTest, TheSteepLimitGrowsWithTheGapFrom25To37AndAHalfDegrees)
{
    // A slope whose surface meets the camera's line at about 30 degrees, running into a gap of
    // columns 24 .. 24 + length - 1 with a plane after it, minimum gap 2: a gap of 2 keeps the slope
    // under the 25 degree limit, a gap of 8 (ratio clamped to 1.5) clears the window before it. The
    // sample before the gap has no neighbour; the one before that, judged by one neighbour on
    // each side only, looks steeper and stays.
    const auto slope = [](std::uint32_t length)
    {
        return Grid(5,
                    [length](std::uint32_t c, std::uint32_t)
                    {
                        if (c >= 24)
                        {
                            return c < 24 + length ? 0.0f : 10.0f;
                        }
                        return 10.0f + 0.087f * static_cast<float>(24 - c);
                    });
    };
    struct Case
    {
        std::uint32_t length;
        Columns cleared;
    };
    for (const Case& test : {Case{2, {23}}, Case{8, {18, 19, 20, 21, 23}}})
    {
        const Grid grid = slope(test.length);
        Grid filtered = grid;
        filtered.Run(6, 2);
        EXPECT_EQ(test.cleared, ClearedOfMiddleRow(grid, filtered)) << "gap of " << test.length;
    }
}

TEST(CFlareCurvatureFilterTest, TheSteepRimOfASphereIsClearedAndItsMiddleStays)
{
    // A sphere of radius about 0.79 in front of an empty background, nearest in the middle; its
    // outermost samples lie where its surface turns nearly edge-on to the camera.
    const auto sphere = [](std::uint32_t c, std::uint32_t r)
    {
        const float x = -1.0f + 0.05f * static_cast<float>(c) + 0.025f;
        const float y = -1.0f + 0.05f * static_cast<float>(r) + 0.025f;
        const float inside = 0.62f - x * x - y * y;
        return inside > 0.0f ? 10.0f - std::sqrt(inside) : 0.0f;
    };
    const Grid grid(kWidth, sphere);
    Grid filtered = grid;
    filtered.Run(6, 2);
    const Columns cleared = ClearedOfMiddleRow(grid, filtered);
    ASSERT_FALSE(cleared.empty());
    std::uint32_t first = kWidth, last = 0;
    for (std::uint32_t c = 0; c < kWidth; ++c)
    {
        if (grid.At(c, kWidth / 2) != 0.0f)
        {
            first = std::min(first, c);
            last = std::max(last, c);
        }
    }
    EXPECT_EQ(first, cleared.front());
    EXPECT_EQ(last, cleared.back());
    for (const std::uint32_t c : cleared)
    {
        const float x = -1.0f + 0.05f * static_cast<float>(c) + 0.025f;
        EXPECT_GT(std::fabs(x), 0.5f) << "column " << c << " lies where the sphere faces the camera";
    }
}

TEST(CFlareCurvatureFilterTest, ARowPitchThatDoesNotHoldARowIsRefused)
{
    for (const std::uint32_t pitch : {0u, kWidth * 4 - 4, kWidth * 4 + 2})
    {
        Grid grid(3, [](std::uint32_t, std::uint32_t) { return 10.0f; });
        CFlareCurvatureFilter filter(4, 2, kPoint, 25.0, 10.0);
        try
        {
            filter.Filter(grid.cells.data(), grid.width, grid.height, pitch, kFx1, kFx2, kFx3, kFx4);
            ADD_FAILURE() << "pitch " << pitch << " was accepted";
        }
        catch (CError* error)
        {
            EXPECT_NE(nullptr, std::strstr(error->GetMessage(), "does not hold")) << error->GetMessage();
            delete error;
        }
    }
}

TEST(CFlareCurvatureFilterTest, TheFilterParametersSetWindowAndGapAndAZeroScaleIsRefused)
{
    // A row whose gap of 3 (columns 20 .. 22) counts only when the minimum gap is at most 3, and
    // whose flare before it is then cleared as far as the window reaches.
    const Grid grid(5,
                    [](std::uint32_t c, std::uint32_t)
                    {
                        if (c >= 20 && c <= 22)
                        {
                            return 0.0f;
                        }
                        return c < 20 ? 10.0f - 0.4f * static_cast<float>(c) : 10.0f;
                    });
    struct Case
    {
        short disk1, disk2;
        int redOnly, scale;
        bool made;
        Columns cleared;
    };
    const Case cases[] = {
        {4, 2, 1, 1, true, {16, 17, 18, 19}},                 // window 4, gap 2
        {8, 2, 1, 1, true, {12, 13, 14, 15, 16, 17, 18, 19}}, // window 8, gap 2
        {4, 2, 0, 2, true, {16, 17, 18, 19}},                 // both doubled, then halved
        {4, 2, 0, 1, true, {}},                               // gap 4: the hole of 3 is no gap
        {4, 2, 1, 0, false, {}},
        {4, 2, 1, -3, false, {}},
        {-4, 2, 1, 1, false, {}},
        {4, -2, 1, 1, false, {}},
    };
    for (const Case& test : cases)
    {
        VXFilterParms parms{};
        parms.curvflt_diskconst1 = test.disk1;
        parms.curvflt_diskconst2 = test.disk2;
        parms.use_red_only = test.redOnly;
        parms.nLowResScaleU = test.scale;
        parms.curvflt_Z = kPoint[2];
        const std::unique_ptr<CFlareCurvatureFilter> filter = CFlareCurvatureFilter::FromParms(parms);
        const std::string label = std::to_string(test.disk1) + "/" + std::to_string(test.disk2) + " scale " +
                                  std::to_string(test.scale);
        ASSERT_EQ(test.made, filter != nullptr) << label;
        if (filter)
        {
            Grid filtered = grid;
            filter->Filter(filtered.cells.data(), filtered.width, filtered.height,
                           filtered.width * sizeof(float), kFx1, kFx2, kFx3, kFx4);
            EXPECT_EQ(test.cleared, ClearedOfMiddleRow(grid, filtered)) << label;
        }
    }
}
} // namespace
