// The hybrid depth filter: its levels, the grids it leaves alone, a clean plane that stays, holes
// that fill, sparse samples that go, a spike and a noisy sphere that it smooths.

#include "components/vxmodel/CHybridFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace
{
struct Grid
{
    std::uint32_t width, height;
    std::vector<float> cells;

    Grid(std::uint32_t w, std::uint32_t h, const std::function<float(int, int)>& depth) : width(w), height(h)
    {
        for (std::uint32_t y = 0; y < h; ++y)
        {
            for (std::uint32_t x = 0; x < w; ++x)
            {
                cells.push_back(depth(static_cast<int>(x), static_cast<int>(y)));
            }
        }
    }
    float& At(int x, int y) { return cells[static_cast<std::size_t>(y) * width + x]; }
    void Run(std::uint32_t level, std::uint32_t n = 0, std::uint32_t d = 0, std::uint32_t threads = 0)
    {
        CHybridFilter filter;
        filter.SetParameters(7.0, level);
        filter.SetThreadCount(threads);
        filter.Filter(cells.data(), width, height, width * sizeof(float), n, d);
    }
};

float Plane(int x, int y)
{
    return 10.0f + 0.01f * static_cast<float>(x) + 0.02f * static_cast<float>(y);
}

TEST(CHybridFilterTest, LevelsAndNominalDepthsChooseWindowPassesAndLimits)
{
    struct Case
    {
        double depth;
        std::uint32_t level, window, passes;
        float fit, curvature, weight;
    };
    const Case cases[] = {
        {7.0, 0, 5, 2, 0.8f * 0.0025f, 0.8f * 0.15f, 0.6f},
        {7.0, 1, 5, 3, 0.8f * 0.0025f, 0.9f * 0.15f, 0.7f},
        {12.0, 2, 5, 3, 0.9f * 0.0025f, 0.15f, 0.8f},
        {13.0, 2, 5, 3, 0.9f * 0.006f, 0.3f, 0.8f},
        {18.0, 3, 5, 4, 0.9f * 0.006f, 0.3f, 1.0f},
        {12.5, 4, 7, 3, 0.006f, 0.3f, 0.8f}, // as far from 7 as from 18: the 18-inch limits
        {7.0, 5, 7, 4, 1.25f * 0.0025f, 0.15f, 1.0f},
        {7.0, 6, 7, 4, 1.5f * 0.0025f, 1.1f * 0.15f, 0.75f},
        {18.0, 0xFFFFFFFFu, 7, 4, 1.5f * 0.006f, 1.1f * 0.3f, 0.75f}, // a level of 0 less one
    };
    for (const Case& test : cases)
    {
        CHybridFilter filter;
        filter.SetParameters(test.depth, test.level);
        EXPECT_EQ(test.window, filter.WindowWidth()) << test.level;
        EXPECT_EQ(test.window, filter.WindowHeight()) << test.level;
        EXPECT_EQ(test.passes, filter.Passes()) << test.level;
        EXPECT_FLOAT_EQ(test.fit, filter.FitLimit()) << test.level;
        EXPECT_FLOAT_EQ(test.curvature, filter.CurvatureLimit()) << test.level;
        EXPECT_FLOAT_EQ(test.weight, filter.BlendWeight()) << test.level;
    }
}

TEST(CHybridFilterTest, GridsNoLargerThanTheWindowAndWindowsOfOneCellAreLeftAlone)
{
    // A grid with a hole the filter would fill.
    const auto holed = [](int x, int y) { return x == 3 && y == 3 ? 0.0f : Plane(x, y); };
    struct Case
    {
        std::uint32_t width, height, n, d;
    };
    for (const Case& test : {Case{5, 9, 5, 5}, Case{9, 5, 5, 5}, Case{9, 9, 1, 5}, Case{9, 9, 5, 1}})
    {
        Grid grid(test.width, test.height, holed);
        const std::vector<float> before = grid.cells;
        grid.Run(2, test.n, test.d);
        EXPECT_EQ(before, grid.cells)
            << test.width << " x " << test.height << ", window " << test.n << " x " << test.d;
    }
    Grid larger(9, 9, holed);

    CHybridFilter filter;
    filter.Filter(nullptr, 9, 9, 36, 5, 5);
    for (const std::uint32_t pitch : {0u, 32u, 38u})
    {
        EXPECT_THROW(filter.Filter(larger.cells.data(), 9, 9, pitch, 5, 5), CError*) << pitch;
    }
}

TEST(CHybridFilterTest, ACleanPlaneStaysAndItsBorderNeverChanges)
{
    for (const std::uint32_t level : {0u, 3u, 4u, 6u})
    {
        Grid grid(20, 16, Plane);
        grid.At(0, 5) = 30.0f; // the border is outside every window centre and keeps any value
        const std::vector<float> before = grid.cells;
        grid.Run(level);
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_NEAR(before[i], grid.cells[i], 1e-4f) << "level " << level << ", cell " << i;
        }
    }
}

TEST(CHybridFilterTest, InAFlatAreaSparseSamplesAreClearedAndHolesWithEnoughNeighboursFilled)
{
    // Level 2: 5 x 5 windows, at least 12 valid samples in a flat window. The grid is shallow, so that
    // its empty samples leave the curvature below its limit and the area counts as flat.
    const auto shallow = [](int x, int y) { return 0.002f + 0.0001f * static_cast<float>(x + y); };
    Grid grid(20, 20,
              [&](int x, int y)
              {
                  if (x >= 12 && (x + y) % 3 != 0)
                  {
                      return 0.0f; // a third of the samples on the right
                  }
                  return x == 5 && y == 8 ? 0.0f : shallow(x, y);
              });
    grid.Run(2);
    EXPECT_NEAR(shallow(5, 8), grid.At(5, 8), 1e-6f);
    for (int y = 2; y < 18; ++y)
    {
        for (int x = 14; x < 18; ++x)
        {
            EXPECT_EQ(0.0f, grid.At(x, y)) << x << ", " << y;
        }
    }
}

TEST(CHybridFilterTest, AHoleInADeepSurfaceCountsAsCurvedAndStaysEmpty)
{
    // The jump from 10 inches to an empty sample raises the curvature far above its limit; a curved
    // window with an empty centre gives 0, while the samples around the hole stay on the plane.
    Grid grid(20, 20, [](int x, int y) { return x == 9 && y == 9 ? 0.0f : Plane(x, y); });
    grid.Run(2);
    EXPECT_EQ(0.0f, grid.At(9, 9));
    for (const auto& [x, y] : {std::pair{8, 9}, std::pair{10, 9}, std::pair{9, 8}, std::pair{9, 10}})
    {
        EXPECT_NEAR(Plane(x, y), grid.At(x, y), 1e-4f) << x << ", " << y;
    }
}

TEST(CHybridFilterTest, ASpikeOnAPlaneIsPulledBackOrCleared)
{
    Grid grid(20, 20, Plane);
    grid.At(10, 10) += 0.5f;
    grid.Run(3);
    const float value = grid.At(10, 10);
    EXPECT_TRUE(value == 0.0f || std::fabs(value - Plane(10, 10)) < 0.01f) << value;
    EXPECT_NEAR(Plane(4, 4), grid.At(4, 4), 1e-4f);
}

TEST(CHybridFilterTest, NoiseOnASphereIsSmoothedAndTheSphereKept)
{
    // A sphere of radius 1.5 seen at 0.05 per cell, with a fixed pattern of noise of up to 0.002.
    // Plane fits flatten the sphere by an even amount of its curvature; what is left of the error
    // after that offset is the noise.
    const auto sphere = [](int x, int y)
    {
        const float u = 0.05f * static_cast<float>(x - 15);
        const float v = 0.05f * static_cast<float>(y - 15);
        return 10.0f - std::sqrt(2.25f - u * u - v * v);
    };
    Grid grid(30, 30,
              [&](int x, int y)
              { return sphere(x, y) + static_cast<float>((x * 7 + y * 13) % 5 - 2) * 0.001f; });
    struct Error
    {
        double offset, spread;
    };
    const auto error = [&](Grid& g)
    {
        std::vector<double> errors;
        for (int y = 3; y < 27; ++y)
        {
            for (int x = 3; x < 27; ++x)
            {
                EXPECT_NE(0.0f, g.At(x, y)) << x << ", " << y;
                errors.push_back(g.At(x, y) - sphere(x, y));
            }
        }
        double mean = 0.0, spread = 0.0;
        for (const double e : errors)
        {
            mean += e / static_cast<double>(errors.size());
        }
        for (const double e : errors)
        {
            spread += (e - mean) * (e - mean) / static_cast<double>(errors.size());
        }
        return Error{mean, std::sqrt(spread)};
    };
    const Error before = error(grid);
    grid.Run(2);
    const Error after = error(grid);
    EXPECT_LT(after.spread, before.spread / 2);
    EXPECT_LT(std::fabs(after.offset), 0.005);
}
// The windows of a pass are shared out over threads by bands of rows: whatever the number of
// threads, the output is the one-thread output bit for bit.
TEST(CHybridFilterTest, ThreadsGiveTheOneThreadResult)
{
    const auto noisy = [](int x, int y)
    {
        if ((x * 31 + y * 17) % 23 == 0)
        {
            return 0.0f; // a hole
        }
        return Plane(x, y) + static_cast<float>((x * 7 + y * 13) % 5 - 2) * 0.001f +
               0.002f * static_cast<float>((x / 9 + y / 11) % 2);
    };
    Grid single(150, 400, noisy);
    single.Run(5, 0, 0, 1);
    for (const std::uint32_t threads : {2u, 5u, 16u})
    {
        Grid shared(150, 400, noisy);
        shared.Run(5, 0, 0, threads);
        EXPECT_EQ(single.cells, shared.cells) << threads << " threads";
    }
}
} // namespace
