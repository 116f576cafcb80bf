#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
} // namespace
