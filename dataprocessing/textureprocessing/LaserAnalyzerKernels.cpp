#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"

#include <algorithm>
#include <cstdint>

namespace LaserAnalyzerKernels
{
namespace
{
// Detections are rare: rows are tested a block at a time with a branch-free reduction, and only a
// block that holds one is walked element by element.
constexpr std::size_t kBlock = 64;

std::int16_t Saturate16(std::int32_t value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// a + b saturated to 16 bits, in 16-bit arithmetic only (so that eight lanes fit where four 32-bit
// ones would): the wrapped sum, replaced by the limit of a's sign when both operands have the sign
// the sum lacks.
std::int16_t AddSaturated16(std::int16_t a, std::int16_t b)
{
    const auto sum = static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
    const auto overflow = static_cast<std::int16_t>(static_cast<std::int16_t>((a ^ sum) & (b ^ sum)) >> 15);
    const auto limit = static_cast<std::int16_t>((a >> 15) ^ 0x7fff);
    return static_cast<std::int16_t>((sum & ~overflow) | (limit & overflow));
}

[[gnu::noinline]] void AddSaturated(const std::int16_t* __restrict tap, std::int16_t* __restrict out,
                                    std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        out[i] = AddSaturated16(out[i], tap[i]);
    }
}
} // namespace

void WidenedDifference(const std::uint8_t* __restrict current, const std::uint8_t* __restrict earlier,
                       std::int16_t* __restrict difference, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        difference[i] = static_cast<std::int16_t>(std::int16_t{current[i]} - std::int16_t{earlier[i]});
    }
}

std::uint8_t KeepAndDifference(const std::uint8_t* __restrict samples,
                               const std::uint8_t* __restrict previous, std::uint8_t* __restrict kept,
                               std::int16_t* __restrict difference, std::size_t n)
{
    std::uint8_t largest = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::uint8_t sample = samples[i];
        kept[i] = sample;
        difference[i] = static_cast<std::int16_t>(std::int16_t{sample} - std::int16_t{previous[i]});
        largest = std::max(largest, sample);
    }
    return largest;
}

void SumSaturated(const std::int16_t* const* taps, std::size_t count, std::int16_t* __restrict sum,
                  std::size_t n)
{
    // A block of the sum stays in the first-level cache while every tap is added to it.
    constexpr std::size_t kSumBlock = 2048;
    for (std::size_t start = 0; start < n; start += kSumBlock)
    {
        const std::size_t length = std::min(kSumBlock, n - start);
        std::int16_t* __restrict out = sum + start;
        std::fill_n(out, length, std::int16_t{0});
        // One tap at a time: the compiler otherwise interleaves two taps into a loop it cannot
        // vectorise.
        for (std::size_t j = 0; j < count; ++j)
        {
            AddSaturated(taps[j] + start, out, length);
        }
    }
}

void SmoothRows(const std::int16_t* __restrict above, const std::int16_t* __restrict row,
                const std::int16_t* __restrict below, std::int16_t* __restrict out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::int32_t twice = Saturate16(2 * std::int32_t{row[i]});
        const std::int32_t upper = Saturate16(twice + above[i]);
        out[i] = Saturate16(upper + below[i]);
    }
}

void SmoothRows(const float* __restrict above, const float* __restrict row, const float* __restrict below,
                float* __restrict out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        out[i] = (2.0f * row[i] + above[i] + below[i]) * 0.25f;
    }
}

void FindEdges(const std::int16_t* __restrict v, std::size_t n, std::int16_t upper, std::int16_t lower,
               std::int32_t* __restrict risingColumns, float* __restrict risingValues,
               std::uint32_t& risingCount, std::int32_t* __restrict fallingColumns,
               float* __restrict fallingValues, std::uint32_t& fallingCount)
{
    // Edges come in short runs: small blocks, and within a block every element is written to both
    // lists and kept by advancing the count, which no branch can mispredict. A write beyond the
    // count stays within the n entries, since neither count passes the column being written.
    constexpr std::size_t kEdgeBlock = 32;
    std::uint32_t rising = risingCount;
    std::uint32_t falling = fallingCount;
    for (std::size_t start = 0; start < n; start += kEdgeBlock)
    {
        const std::size_t stop = std::min(n, start + kEdgeBlock);
        // The block's extremes, in 16-bit lanes throughout.
        std::int16_t highest = INT16_MIN;
        std::int16_t lowest = INT16_MAX;
        for (std::size_t i = start; i < stop; ++i)
        {
            highest = std::max(highest, v[i]);
            lowest = std::min(lowest, v[i]);
        }
        if (highest < upper && lowest > lower)
        {
            continue;
        }
        for (std::size_t i = start; i < stop; ++i)
        {
            const std::int16_t value = v[i];
            const bool up = value >= upper;
            const bool down = !up && value <= lower;
            risingColumns[rising] = static_cast<std::int32_t>(i);
            risingValues[rising] = static_cast<float>(value);
            rising += static_cast<std::uint32_t>(up);
            fallingColumns[falling] = static_cast<std::int32_t>(i);
            fallingValues[falling] = -static_cast<float>(value);
            falling += static_cast<std::uint32_t>(down);
        }
    }
    risingCount = rising;
    fallingCount = falling;
}

void FindEdges(const float* __restrict v, std::size_t n, float upper, float lower,
               std::int32_t* __restrict risingColumns, float* __restrict risingValues,
               std::uint32_t& risingCount, std::int32_t* __restrict fallingColumns,
               float* __restrict fallingValues, std::uint32_t& fallingCount)
{
    const bool falling = fallingColumns && fallingValues;
    std::uint32_t risingAt = risingCount;
    std::uint32_t fallingAt = fallingCount;
    for (std::size_t start = 0; start < n; start += kBlock)
    {
        const std::size_t stop = std::min(n, start + kBlock);
        int any = 0;
        for (std::size_t i = start; i < stop; ++i)
        {
            any |= static_cast<int>(upper < v[i]) | static_cast<int>(falling && v[i] < lower);
        }
        if (!any)
        {
            continue;
        }
        for (std::size_t i = start; i < stop; ++i)
        {
            if (upper < v[i])
            {
                risingColumns[risingAt] = static_cast<std::int32_t>(i);
                risingValues[risingAt++] = v[i];
            }
        }
        if (!falling)
        {
            continue;
        }
        for (std::size_t i = start; i < stop; ++i)
        {
            if (v[i] < lower)
            {
                fallingColumns[fallingAt] = static_cast<std::int32_t>(i);
                fallingValues[fallingAt++] = -v[i];
            }
        }
    }
    risingCount = risingAt;
    fallingCount = fallingAt;
}

void FindRunAtOrAbove(const std::uint8_t* __restrict row, std::size_t n, std::size_t from, std::uint8_t level,
                      std::size_t& begin, std::size_t& end)
{
    std::size_t i = from;
    while (i < n)
    {
        const std::size_t stop = std::min(n, i + kBlock);
        int any = 0;
        for (std::size_t k = i; k < stop; ++k)
        {
            any |= static_cast<int>(row[k] >= level);
        }
        if (any)
        {
            break;
        }
        i = stop;
    }
    while (i < n && row[i] < level)
    {
        ++i;
    }
    begin = i;
    while (i < n && row[i] >= level)
    {
        ++i;
    }
    end = i;
}

void Gauss3x3Replicated(const float* __restrict src, float* __restrict dst, std::size_t width,
                        std::size_t height)
{
    if (width == 0 || height == 0)
    {
        return;
    }
    for (std::size_t y = 0; y < height; ++y)
    {
        const float* above = src + (y == 0 ? 0 : y - 1) * width;
        const float* row = src + y * width;
        const float* below = src + (y + 1 == height ? y : y + 1) * width;
        float* out = dst + y * width;
        // The column sums 1 2 1, then the row sums 1 2 1 of those.
        auto column = [&](std::size_t x) { return above[x] + 2.0f * row[x] + below[x]; };
        if (width == 1)
        {
            out[0] = column(0) * 4.0f / 16.0f;
            continue;
        }
        out[0] = (3.0f * column(0) + column(1)) / 16.0f;
        for (std::size_t x = 1; x + 1 < width; ++x)
        {
            out[x] = (column(x - 1) + 2.0f * column(x) + column(x + 1)) / 16.0f;
        }
        out[width - 1] = (column(width - 2) + 3.0f * column(width - 1)) / 16.0f;
    }
}
} // namespace LaserAnalyzerKernels
