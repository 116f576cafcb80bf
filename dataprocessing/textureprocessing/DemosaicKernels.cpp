#include "dataprocessing/textureprocessing/DemosaicKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

// The loops are built twice, for the baseline processor and for AVX2, and the loader picks one.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define DEMOSAIC_CLONES __attribute__((target_clones("avx2", "default")))
#define DEMOSAIC_INLINE inline __attribute__((always_inline))
#else
#define DEMOSAIC_CLONES
#define DEMOSAIC_INLINE inline
#endif

namespace DemosaicKernels
{
namespace
{
static_assert(std::endian::native == std::endian::little,
              "the row loops read byte pairs as little-endian words");

using u8 = std::uint8_t;
using u16 = std::uint16_t;

inline u16 LoadWord(const u8* row, std::size_t k)
{
    u16 word;
    std::memcpy(&word, row + 2 * k, sizeof word);
    return word;
}

inline void StoreWord(u8* row, std::size_t k, u16 word)
{
    std::memcpy(row + 2 * k, &word, sizeof word);
}

inline u16 Low(u16 word)
{
    return static_cast<u16>(word & 0x00FFu);
}

inline u16 High(u16 word)
{
    return static_cast<u16>(word >> 8);
}

inline u16 Pack(u16 low, u16 high)
{
    return static_cast<u16>(low | (high << 8));
}

// Sample row of a colour whose samples sit at even columns; n = width / 2 ≥ 2.
DEMOSAIC_INLINE void FillEvenSampleRow(const u8* __restrict frame, u8* __restrict plane, std::size_t n)
{
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const u16 left = Low(LoadWord(frame, k));
        const u16 right = Low(LoadWord(frame, k + 1));
        StoreWord(plane, k, Pack(left, static_cast<u16>((left + right) >> 1)));
    }
    const u16 last = Low(LoadWord(frame, n - 1));
    StoreWord(plane, n - 1, Pack(last, last));
}

// Sample row of a colour whose samples sit at odd columns.
DEMOSAIC_INLINE void FillOddSampleRow(const u8* __restrict frame, u8* __restrict plane, std::size_t n)
{
    const u16 first = High(LoadWord(frame, 0));
    StoreWord(plane, 0, Pack(first, first));
    for (std::size_t k = 1; k < n; ++k)
    {
        const u16 left = High(LoadWord(frame, k - 1));
        const u16 right = High(LoadWord(frame, k));
        StoreWord(plane, k, Pack(static_cast<u16>((left + right) >> 1), right));
    }
}

// (a + b) / 2 rounded half to even, byte by byte.
DEMOSAIC_INLINE void AverageRows(const u8* __restrict above, const u8* __restrict below, u8* __restrict out,
                                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const u16 sum = static_cast<u16>(above[i] + below[i]);
        out[i] = static_cast<u8>((sum + ((sum >> 1) & 1u)) >> 1);
    }
}

// Inner green row whose green samples sit at even columns: the odd columns are interpolated. The
// last column is left to the border fill; it gets its own sample meanwhile.
DEMOSAIC_INLINE void FillGreenRowEvenSites(const u8* __restrict up, const u8* __restrict row,
                                           const u8* __restrict down, u8* __restrict out, std::size_t n)
{
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const u16 word = LoadWord(row, k);
        const u16 sum = static_cast<u16>(High(LoadWord(up, k)) + High(LoadWord(down, k)) + Low(word) +
                                         Low(LoadWord(row, k + 1)));
        StoreWord(out, k, Pack(Low(word), static_cast<u16>(sum >> 2)));
    }
    StoreWord(out, n - 1, LoadWord(row, n - 1));
}

// Inner green row whose green samples sit at odd columns: the even columns are interpolated. The
// first column is left to the border fill.
DEMOSAIC_INLINE void FillGreenRowOddSites(const u8* __restrict up, const u8* __restrict row,
                                          const u8* __restrict down, u8* __restrict out, std::size_t n)
{
    StoreWord(out, 0, LoadWord(row, 0));
    for (std::size_t k = 1; k < n; ++k)
    {
        const u16 word = LoadWord(row, k);
        const u16 sum = static_cast<u16>(Low(LoadWord(up, k)) + Low(LoadWord(down, k)) +
                                         High(LoadWord(row, k - 1)) + High(word));
        StoreWord(out, k, Pack(static_cast<u16>(sum >> 2), High(word)));
    }
}

// Both pixels of every column pair take the pair's sample at the given parity.
DEMOSAIC_INLINE void FillRowPairs(const u8* __restrict row, u8* __restrict out, std::size_t n, bool oddSample)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        const u16 word = LoadWord(row, k);
        const u16 sample = oddSample ? High(word) : Low(word);
        StoreWord(out, k, Pack(sample, sample));
    }
}

// Both pixels of each of the first pairCount row pairs take the pair's sample in the column at the
// given row parity.
DEMOSAIC_INLINE void FillColumnPairs(const u8* frame, u8* plane, std::size_t width, std::size_t column,
                                     std::size_t pairCount, bool oddSample)
{
    for (std::size_t m = 0; m < pairCount; ++m)
    {
        const std::size_t top = 2 * m * width + column;
        const u8 sample = frame[top + (oddSample ? width : 0)];
        plane[top] = sample;
        plane[top + width] = sample;
    }
}

// Rows of a red or blue plane fed by the frame rows first … last − 1: the sample rows among them and
// the row above each (the average of two sample rows, done while both are in the cache).
DEMOSAIC_INLINE void RedBlueBand(const u8* frame, u8* plane, std::size_t width, std::size_t height,
                                 unsigned columnParity, unsigned rowParity, std::size_t first,
                                 std::size_t last)
{
    const std::size_t n = width / 2;
    for (std::size_t y = first + ((first ^ rowParity) & 1u); y < last; y += 2)
    {
        if (columnParity == 0)
        {
            FillEvenSampleRow(frame + y * width, plane + y * width, n);
        }
        else
        {
            FillOddSampleRow(frame + y * width, plane + y * width, n);
        }
        if (y >= 2)
        {
            AverageRows(plane + (y - 2) * width, plane + y * width, plane + (y - 1) * width, width);
        }
        else if (y == 1)
        {
            std::memcpy(plane, plane + width, width);
        }
    }
    if (last == height && rowParity == 0)
    {
        std::memcpy(plane + (height - 1) * width, plane + (height - 2) * width, width);
    }
}

// Rows first … last − 1 of the green plane, but for the first and last columns.
DEMOSAIC_INLINE void GreenBand(const u8* frame, u8* plane, std::size_t width, std::size_t height,
                               unsigned greenParity, std::size_t first, std::size_t last)
{
    const std::size_t n = width / 2;
    const bool evenFirst = greenParity == 1;
    for (std::size_t y = std::max<std::size_t>(first, 1); y < std::min(last, height - 1); ++y)
    {
        const u8* row = frame + y * width;
        // Row y has its green samples at columns ≡ 1 − greenParity + y (mod 2).
        if (((1 + greenParity + y) & 1u) == 0)
        {
            FillGreenRowEvenSites(row - width, row, row + width, plane + y * width, n);
        }
        else
        {
            FillGreenRowOddSites(row - width, row, row + width, plane + y * width, n);
        }
    }
    if (first == 0)
    {
        FillRowPairs(frame, plane, n, !evenFirst);
    }
    if (last == height)
    {
        FillRowPairs(frame + (height - 1) * width, plane + (height - 1) * width, n, evenFirst);
    }
}

// The first and last columns of the green plane, after all rows (they win at the corners).
DEMOSAIC_INLINE void FillGreenColumns(const u8* frame, u8* plane, std::size_t width, std::size_t height,
                                      unsigned greenParity)
{
    const bool evenFirst = greenParity == 1;
    FillColumnPairs(frame, plane, width, 0, height / 2, !evenFirst);
    // With greens first at odd columns the last row pair of the last column keeps the bottom row's value.
    FillColumnPairs(frame, plane, width, width - 1, evenFirst ? height / 2 : height / 2 - 1, evenFirst);
}

// Rounds value / 2^shift to the nearest integer, a half to the even neighbour (value may be negative;
// 16-bit lanes are enough for the filters below and twice as many fit a vector).
template <int shift> inline std::int16_t RoundHalfEven(std::int16_t value)
{
    return static_cast<std::int16_t>((value + (1 << (shift - 1)) - 1 + ((value >> shift) & 1)) >> shift);
}

// Both 3 × 3 filters are separable sums: first down the three rows into sums, then along the row.
DEMOSAIC_INLINE void GaussRow(const u8* __restrict up, const u8* __restrict row, const u8* __restrict down,
                              u8* __restrict out, std::size_t width, u16* __restrict sums)
{
    for (std::size_t x = 0; x < width; ++x)
    {
        sums[x] = static_cast<u16>(up[x] + 2 * row[x] + down[x]);
    }
    for (std::size_t x = 1; x + 1 < width; ++x)
    {
        const auto sum = static_cast<std::int16_t>(sums[x - 1] + 2 * sums[x] + sums[x + 1]);
        out[x] = static_cast<u8>(RoundHalfEven<4>(sum));
    }
}

// 16 × centre less the eight neighbours is 17 × centre less the whole 3 × 3 sum.
DEMOSAIC_INLINE void SharpenRow(const u8* __restrict up, const u8* __restrict row, const u8* __restrict down,
                                u8* __restrict out, std::size_t width, u16* __restrict sums)
{
    for (std::size_t x = 0; x < width; ++x)
    {
        sums[x] = static_cast<u16>(up[x] + row[x] + down[x]);
    }
    for (std::size_t x = 1; x + 1 < width; ++x)
    {
        const auto value = static_cast<std::int16_t>(17 * row[x] - (sums[x - 1] + sums[x] + sums[x + 1]));
        out[x] = static_cast<u8>(std::clamp<std::int16_t>(RoundHalfEven<3>(value), 0, 255));
    }
}

// Sixteen bytes in a vector register; the rotations move whole 16 × 16 blocks.
using CBytes16 = u8 __attribute__((vector_size(16)));
constexpr std::size_t kBlock = 16;

inline CBytes16 LoadBytes(const u8* p)
{
    CBytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreBytes(u8* p, CBytes16 v)
{
    std::memcpy(p, &v, sizeof v);
}

// Transposes the 16 × 16 block whose rows start at in + i·inStep into rows out + j·outStep. Each of
// the four rounds interleaves row i with row i + 8; as a bit pattern of (row, column) that rotates
// the eight index bits by one, so four rounds swap row and column.
DEMOSAIC_INLINE void TransposeBlock(const u8* in, std::ptrdiff_t inStep, u8* out, std::ptrdiff_t outStep)
{
    CBytes16 rows[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i)
    {
        rows[i] = LoadBytes(in + static_cast<std::ptrdiff_t>(i) * inStep);
    }
    for (int round = 0; round < 4; ++round)
    {
        CBytes16 next[kBlock];
        for (std::size_t i = 0; i < kBlock / 2; ++i)
        {
            next[2 * i] = __builtin_shufflevector(rows[i], rows[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                  21, 6, 22, 7, 23);
            next[2 * i + 1] = __builtin_shufflevector(rows[i], rows[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                      28, 13, 29, 14, 30, 15, 31);
        }
        std::memcpy(rows, next, sizeof rows);
    }
    for (std::size_t j = 0; j < kBlock; ++j)
    {
        StoreBytes(out + static_cast<std::ptrdiff_t>(j) * outStep, rows[j]);
    }
}

// Visits the whole blocks of a w × h frame tile by tile, so that the lines a tile reads and the lines
// it writes stay in the first-level cache until they are complete.
template <class F> DEMOSAIC_INLINE void ForEachBlock(std::size_t w, std::size_t h, F visit)
{
    constexpr std::size_t kTile = 4 * kBlock;
    const std::size_t blockWidth = w - w % kBlock;
    const std::size_t blockHeight = h - h % kBlock;
    for (std::size_t top = 0; top < blockHeight; top += kTile)
    {
        for (std::size_t left = 0; left < blockWidth; left += kTile)
        {
            for (std::size_t y = top; y < std::min(blockHeight, top + kTile); y += kBlock)
            {
                for (std::size_t x = left; x < std::min(blockWidth, left + kTile); x += kBlock)
                {
                    visit(x, y);
                }
            }
        }
    }
}

// The strips of columns and rows past the last whole block, pixel by pixel; target(x, y) is the
// output index of frame pixel (x, y).
template <class F>
DEMOSAIC_INLINE void RotateRemainder(const u8* in, std::size_t w, std::size_t h, u8* out, F target)
{
    const std::size_t blockWidth = w - w % kBlock;
    const std::size_t blockHeight = h - h % kBlock;
    for (std::size_t y = 0; y < h; ++y)
    {
        for (std::size_t x = y < blockHeight ? blockWidth : 0; x < w; ++x)
        {
            out[target(x, y)] = in[y * w + x];
        }
    }
}

u16 MosaicMask(EMosaicSite site)
{
    switch (site)
    {
    case EMosaicSite::Even:
        return 0x00FFu;
    case EMosaicSite::Odd:
        return 0xFF00u;
    case EMosaicSite::None:
        break;
    }
    return 0;
}

// Wide enough for three whole vectors of the widest registers, so the masked block loop below
// vectorises without a remainder.
constexpr std::size_t kInterleavedBlock = 192;
static_assert(kInterleavedBlock % 3 == 0);

// Rows per band of the Bayer fill: a band of the frame and of the three planes stays in the
// second-level cache.
constexpr std::uint32_t kBandRows = 32;

} // namespace

DEMOSAIC_CLONES void InterpolateRedBlue(const u8* frame, u8* plane, std::uint32_t width, std::uint32_t height,
                                        unsigned columnParity, unsigned rowParity)
{
    RedBlueBand(frame, plane, width, height, columnParity, rowParity, 0, height);
}

DEMOSAIC_CLONES void InterpolateGreen(const u8* frame, u8* plane, std::uint32_t width, std::uint32_t height,
                                      unsigned greenParity)
{
    GreenBand(frame, plane, width, height, greenParity, 0, height);
    FillGreenColumns(frame, plane, width, height, greenParity);
}

DEMOSAIC_CLONES void DemosaicBayer(const u8* frame, u8* red, u8* green, u8* blue, std::uint32_t width,
                                   std::uint32_t height, const SBayerLayout& layout, u8* sharpenWork)
{
    // Band by band, so that each band of the frame is read from the cache for all three planes.
    for (std::uint32_t first = 0; first < height; first += kBandRows)
    {
        const std::uint32_t last = std::min(height, first + kBandRows);
        if (red != nullptr)
        {
            RedBlueBand(frame, red, width, height, layout.redColumn, layout.redRow, first, last);
        }
        if (blue != nullptr)
        {
            RedBlueBand(frame, blue, width, height, layout.blueColumn, layout.blueRow, first, last);
        }
        if (green != nullptr)
        {
            GreenBand(frame, green, width, height, layout.greenParity, first, last);
        }
    }
    if (green != nullptr)
    {
        FillGreenColumns(frame, green, width, height, layout.greenParity);
        if (sharpenWork != nullptr)
        {
            SmoothAndSharpen(green, sharpenWork, width, height);
        }
    }
}

DEMOSAIC_CLONES void SmoothAndSharpen(u8* plane, u8* work, std::uint32_t width, std::uint32_t height)
{
    const std::size_t w = width;
    const std::size_t h = height;
    if (w < 3 || h < 3)
    {
        return;
    }
    std::vector<u16> sums(w);
    std::memcpy(work, plane, w);
    std::memcpy(work + (h - 1) * w, plane + (h - 1) * w, w);
    // Row y of the plane is sharpened as soon as the smoothed rows around it exist; the smoothing
    // of later rows no longer reads it.
    for (std::size_t y = 1; y < h; ++y)
    {
        if (y + 1 < h)
        {
            const u8* row = plane + y * w;
            u8* out = work + y * w;
            GaussRow(row - w, row, row + w, out, w, sums.data());
            out[0] = row[0];
            out[w - 1] = row[w - 1];
        }
        if (y >= 2)
        {
            const u8* row = work + (y - 1) * w;
            SharpenRow(row - w, row, row + w, plane + (y - 1) * w, w, sums.data());
        }
    }
}

DEMOSAIC_CLONES void SplitMosaicPlane(const u8* frame, u8* plane, std::uint32_t width, std::uint32_t height,
                                      EMosaicSite evenRows, EMosaicSite oddRows)
{
    const std::size_t w = width;
    const std::size_t n = w / 2;
    for (std::size_t y = 0; y < height; ++y)
    {
        const u16 mask = MosaicMask((y & 1u) == 0 ? evenRows : oddRows);
        const u8* __restrict in = frame + y * w;
        u8* __restrict out = plane + y * w;
        for (std::size_t k = 0; k < n; ++k)
        {
            StoreWord(out, k, static_cast<u16>(LoadWord(in, k) & mask));
        }
    }
}

DEMOSAIC_CLONES void SplitInterleavedPlane(const u8* __restrict frame, u8* __restrict plane,
                                           std::size_t count, unsigned phase)
{
    u8 mask[kInterleavedBlock];
    for (std::size_t j = 0; j < kInterleavedBlock; ++j)
    {
        mask[j] = j % 3 == phase ? 0xFFu : 0u;
    }
    std::size_t i = 0;
    for (; i + kInterleavedBlock <= count; i += kInterleavedBlock)
    {
        for (std::size_t j = 0; j < kInterleavedBlock; ++j)
        {
            plane[i + j] = static_cast<u8>(frame[i + j] & mask[j]);
        }
    }
    for (std::size_t j = 0; i < count; ++i, ++j)
    {
        plane[i] = static_cast<u8>(frame[i] & mask[j]);
    }
}

DEMOSAIC_CLONES void ExtractSamples(const u8* frame, std::uint32_t width, std::uint32_t height,
                                    unsigned column, unsigned row, u8* out)
{
    const std::size_t w = width;
    const std::size_t n = w / 2;
    for (std::size_t d = 0; d < height / 2; ++d)
    {
        const u8* __restrict in = frame + (row + 2 * d) * w;
        u8* __restrict dst = out + d * n;
        for (std::size_t k = 0; k < n; ++k)
        {
            const u16 word = LoadWord(in, k);
            dst[k] = static_cast<u8>(column == 0 ? Low(word) : High(word));
        }
    }
}

DEMOSAIC_CLONES void RotateClockwise(const u8* __restrict in, std::uint32_t width, std::uint32_t height,
                                     u8* __restrict out)
{
    // out is height columns by width rows: out[r][c] = in[height − 1 − c][r]. A block of frame rows
    // y … y + 15 read bottom up and transposed gives output rows x … x + 15 at columns from h − 16 − y.
    const std::size_t w = width;
    const std::size_t h = height;
    ForEachBlock(w, h,
                 [&](std::size_t x, std::size_t y)
                 {
                     TransposeBlock(in + (y + kBlock - 1) * w + x, -static_cast<std::ptrdiff_t>(w),
                                    out + x * h + (h - kBlock - y), static_cast<std::ptrdiff_t>(h));
                 });
    RotateRemainder(in, w, h, out, [&](std::size_t x, std::size_t y) { return x * h + (h - 1 - y); });
}

DEMOSAIC_CLONES void RotateCounterClockwise(const u8* __restrict in, std::uint32_t width,
                                            std::uint32_t height, u8* __restrict out)
{
    // out is height columns by width rows: out[r][c] = in[c][width − 1 − r]. A block of frame rows
    // y … y + 15 transposed gives output rows w − 1 − x down to w − 16 − x at column y.
    const std::size_t w = width;
    const std::size_t h = height;
    ForEachBlock(w, h,
                 [&](std::size_t x, std::size_t y)
                 {
                     TransposeBlock(in + y * w + x, static_cast<std::ptrdiff_t>(w), out + (w - 1 - x) * h + y,
                                    -static_cast<std::ptrdiff_t>(h));
                 });
    RotateRemainder(in, w, h, out, [&](std::size_t x, std::size_t y) { return (w - 1 - x) * h + y; });
}

DEMOSAIC_CLONES void RotateHalfTurn(const u8* __restrict in, std::size_t count, u8* __restrict out)
{
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
    {
        const CBytes16 bytes = LoadBytes(in + count - kBlock - i);
        StoreBytes(out + i, __builtin_shufflevector(bytes, bytes, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                                    2, 1, 0));
    }
    for (; i < count; ++i)
    {
        out[i] = in[count - 1 - i];
    }
}
} // namespace DemosaicKernels
