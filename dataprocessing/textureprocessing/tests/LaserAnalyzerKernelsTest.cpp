#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The window sum saturates after every addition, in tap order, at both limits: checked against
// 32-bit sums clamped step by step, on a row long enough for the vector loop and its tail.
TEST(LaserAnalyzerKernelsTest, WindowSumSaturatesEveryStepAtBothLimits)
{
    const std::vector<std::int16_t> levels = {-32768, -32767, -20000, -16384, -255,  -1,   0,
                                              1,      255,    16384,  20000,  32766, 32767};
    constexpr std::size_t kTaps = 3;
    std::vector<std::vector<std::int16_t>> taps(kTaps);
    // Every ordered combination of three levels, so each pair meets in every lane position.
    for (const std::int16_t a : levels)
    {
        for (const std::int16_t b : levels)
        {
            for (const std::int16_t c : levels)
            {
                taps[0].push_back(a);
                taps[1].push_back(b);
                taps[2].push_back(c);
            }
        }
    }
    const std::size_t n = taps[0].size();
    const std::int16_t* planes[kTaps] = {taps[0].data(), taps[1].data(), taps[2].data()};
    std::vector<std::int16_t> sum(n, 99);
    LaserAnalyzerKernels::SumSaturated(planes, kTaps, sum.data(), n);
    for (std::size_t i = 0; i < n; ++i)
    {
        std::int32_t expected = 0;
        for (const auto& tap : taps)
        {
            expected = std::clamp(expected + tap[i], -32768, 32767);
        }
        ASSERT_EQ(sum[i], expected) << taps[0][i] << " + " << taps[1][i] << " + " << taps[2][i];
    }
}

// Edges against a plain loop over the row: values at, just inside and just outside both levels,
// the 16-bit limits, runs that cross block boundaries and a row whose length is no multiple of any
// block; equal levels (0 and 0) put a zero into the rising list only.
TEST(LaserAnalyzerKernelsTest, EdgesAreTheColumnsAtOrBeyondEitherLevelInColumnOrder)
{
    struct SCase
    {
        std::int16_t upper;
        std::int16_t lower;
    };
    const SCase cases[] = {{7, -7}, {0, 0}, {32767, -32768}, {1, -1}};
    std::mt19937 random(11);
    const std::vector<std::int16_t> picks = {-32768, -8, -7, -6, -1, 0, 1, 6, 7, 8, 32767};
    for (const SCase& c : cases)
    {
        constexpr std::size_t kRow = 301;
        std::vector<std::int16_t> row(kRow, 0);
        for (std::size_t i = 0; i < kRow; ++i)
        {
            // Quiet stretches with runs of picked values in between.
            row[i] = (i / 23) % 3 == 0 ? picks[random() % picks.size()]
                                       : static_cast<std::int16_t>(random() % 3) - 1;
        }
        std::vector<std::int32_t> risingColumns(kRow, -1);
        std::vector<std::int32_t> fallingColumns(kRow, -1);
        std::vector<float> risingValues(kRow);
        std::vector<float> fallingValues(kRow);
        std::uint32_t rising = 0;
        std::uint32_t falling = 0;
        LaserAnalyzerKernels::FindEdges(row.data(), kRow, c.upper, c.lower, risingColumns.data(),
                                        risingValues.data(), rising, fallingColumns.data(),
                                        fallingValues.data(), falling);
        std::vector<std::pair<std::int32_t, float>> expectedRising;
        std::vector<std::pair<std::int32_t, float>> expectedFalling;
        for (std::size_t i = 0; i < kRow; ++i)
        {
            if (row[i] >= c.upper)
            {
                expectedRising.emplace_back(static_cast<std::int32_t>(i), static_cast<float>(row[i]));
            }
            else if (row[i] <= c.lower)
            {
                expectedFalling.emplace_back(static_cast<std::int32_t>(i), -static_cast<float>(row[i]));
            }
        }
        std::vector<std::pair<std::int32_t, float>> foundRising;
        std::vector<std::pair<std::int32_t, float>> foundFalling;
        for (std::uint32_t i = 0; i < rising; ++i)
        {
            foundRising.emplace_back(risingColumns[i], risingValues[i]);
        }
        for (std::uint32_t i = 0; i < falling; ++i)
        {
            foundFalling.emplace_back(fallingColumns[i], fallingValues[i]);
        }
        EXPECT_EQ(foundRising, expectedRising) << c.upper << " / " << c.lower;
        EXPECT_EQ(foundFalling, expectedFalling) << c.upper << " / " << c.lower;
        EXPECT_FALSE(expectedRising.empty() || expectedFalling.empty()) << c.upper << " / " << c.lower;
    }
}

// The window sum of the differences between successive 8-bit frames, added with saturation tap by
// tap, is the difference between the newest frame and the one a window back, for any window length:
// each partial sum is itself such a difference. Frames of random samples, of samples jumping between
// 0 and 255 every frame, and of runs stuck at either limit; a row long enough for the vector loop and
// its tail.
TEST(LaserAnalyzerKernelsTest, WindowSumOfSuccessiveDifferencesIsTheDifferenceAcrossTheWindow)
{
    constexpr std::size_t kRow = 77;
    constexpr std::size_t kFrames = 260;
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> frames(kFrames, std::vector<std::uint8_t>(kRow));
    for (std::size_t f = 0; f < kFrames; ++f)
    {
        for (std::size_t i = 0; i < kRow; ++i)
        {
            const std::uint8_t noise = static_cast<std::uint8_t>(random());
            const std::uint8_t jump = (f + i) % 2 == 0 ? 255 : 0;
            const std::uint8_t stuck = (f / 40) % 2 == 0 ? 255 : 0;
            frames[f][i] = i % 3 == 0 ? noise : i % 3 == 1 ? jump : stuck;
        }
    }
    std::vector<std::vector<std::int16_t>> differences(kFrames, std::vector<std::int16_t>(kRow));
    std::vector<std::uint8_t> kept(kRow);
    for (std::size_t f = 1; f < kFrames; ++f)
    {
        const std::uint8_t largest = LaserAnalyzerKernels::KeepAndDifference(
            frames[f].data(), frames[f - 1].data(), kept.data(), differences[f].data(), kRow);
        ASSERT_EQ(kept, frames[f]);
        ASSERT_EQ(largest, *std::max_element(frames[f].begin(), frames[f].end()));
    }
    for (const std::size_t window : {1, 2, 5, 49, 128, 255})
    {
        std::vector<const std::int16_t*> taps(window);
        std::vector<std::int16_t> summed(kRow);
        std::vector<std::int16_t> across(kRow);
        for (std::size_t newest = window; newest < kFrames; newest += 3)
        {
            for (std::size_t j = 0; j < window; ++j)
            {
                taps[j] = differences[newest - window + 1 + j].data();
            }
            LaserAnalyzerKernels::SumSaturated(taps.data(), window, summed.data(), kRow);
            LaserAnalyzerKernels::WidenedDifference(frames[newest].data(), frames[newest - window].data(),
                                                    across.data(), kRow);
            ASSERT_EQ(summed, across) << "window " << window << " ending at frame " << newest;
        }
    }
}
} // namespace
