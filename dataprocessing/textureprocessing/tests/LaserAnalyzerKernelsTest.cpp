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
