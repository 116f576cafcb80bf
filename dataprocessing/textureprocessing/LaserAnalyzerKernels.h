#pragma once

#include <cstddef>
#include <cstdint>

// The per-pixel loops of the stripe analyzer, written so that the compiler vectorises them. Rows and
// planes are plain arrays of n elements; the caller checks sizes and pointers.
namespace LaserAnalyzerKernels
{
// difference = current − earlier, both 8-bit samples widened to 16 bits (exact: within ±255). With
// earlier the frame windowSize frames back, this is the saturating window sum of the successive
// frames' differences: every partial sum of those telescopes to a difference of two samples, so no
// addition ever saturates, whatever the window length.
void WidenedDifference(const std::uint8_t* current, const std::uint8_t* earlier, std::int16_t* difference,
                       std::size_t n);
// kept = samples; difference = samples − previous as WidenedDifference; returns the largest sample
// (0 for n = 0), so that a row without bright samples needs no further look.
std::uint8_t KeepAndDifference(const std::uint8_t* samples, const std::uint8_t* previous, std::uint8_t* kept,
                               std::int16_t* difference, std::size_t n);

// sum = taps[0] + taps[1] + … + taps[count − 1], added in that order with every step saturated to
// 16 bits (as many whole-image saturating additions would give), in one pass over the memory.
void SumSaturated(const std::int16_t* const* taps, std::size_t count, std::int16_t* sum, std::size_t n);

// out = 2 × row, then + above, then + below, each step saturated to 16 bits.
void SmoothRows(const std::int16_t* above, const std::int16_t* row, const std::int16_t* below,
                std::int16_t* out, std::size_t n);
// out = (2 × row + above + below) × 0.25 in single precision.
void SmoothRows(const float* above, const float* row, const float* below, float* out, std::size_t n);

// Appends the columns with v ≥ upper to the rising lists (value v) and, of the others, those with
// v ≤ lower to the falling lists (value −v), in column order. The counts are where appending starts
// and are advanced; each list holds n entries beyond its starting count (entries past the final
// count may be overwritten).
void FindEdges(const std::int16_t* v, std::size_t n, std::int16_t upper, std::int16_t lower,
               std::int32_t* risingColumns, float* risingValues, std::uint32_t& risingCount,
               std::int32_t* fallingColumns, float* fallingValues, std::uint32_t& fallingCount);
// Columns with upper < v to the rising lists (value v); with fallingColumns, columns with v < lower
// to the falling lists (value −v).
void FindEdges(const float* v, std::size_t n, float upper, float lower, std::int32_t* risingColumns,
               float* risingValues, std::uint32_t& risingCount, std::int32_t* fallingColumns,
               float* fallingValues, std::uint32_t& fallingCount);

// The next run of samples ≥ level starting at or after from: [begin, end); begin = n when none.
void FindRunAtOrAbove(const std::uint8_t* row, std::size_t n, std::size_t from, std::uint8_t level,
                      std::size_t& begin, std::size_t& end);

// 3 × 3 Gaussian (1 2 1 / 2 4 2 / 1 2 1, ÷ 16) with the border pixels replicated; src ≠ dst.
void Gauss3x3Replicated(const float* src, float* dst, std::size_t width, std::size_t height);
} // namespace LaserAnalyzerKernels
