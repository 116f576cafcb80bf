#include "dataprocessing/textureprocessing/DemosaicKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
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

// Rows of a frame held from row first on, pitch bytes apart: the frame itself (first = 0) or the
// rows of a rotated frame that one band reads.
struct SFrameRows
{
    const u8* data;
    std::size_t first;
    std::size_t width;
    std::size_t pitch;

    const u8* Row(std::size_t y) const { return data + (y - first) * pitch; }
};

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

// Both pixels of each of the row pairs first … last − 1 take the pair's sample in the column at the
// given row parity.
DEMOSAIC_INLINE void FillColumnPairs(const SFrameRows& frame, u8* plane, std::size_t column,
                                     std::size_t first, std::size_t last, bool oddSample)
{
    const std::size_t width = frame.width;
    for (std::size_t m = first; m < last; ++m)
    {
        const u8 sample = frame.Row(2 * m + (oddSample ? 1 : 0))[column];
        plane[2 * m * width + column] = sample;
        plane[(2 * m + 1) * width + column] = sample;
    }
}

// Rows of a red or blue plane fed by the frame rows first … last − 1: the sample rows among them and
// the row above each (the average of two sample rows, done while both are in the cache).
DEMOSAIC_INLINE void RedBlueBand(const SFrameRows& frame, u8* plane, std::size_t height,
                                 unsigned columnParity, unsigned rowParity, std::size_t first,
                                 std::size_t last)
{
    const std::size_t width = frame.width;
    const std::size_t n = width / 2;
    for (std::size_t y = first + ((first ^ rowParity) & 1u); y < last; y += 2)
    {
        if (columnParity == 0)
        {
            FillEvenSampleRow(frame.Row(y), plane + y * width, n);
        }
        else
        {
            FillOddSampleRow(frame.Row(y), plane + y * width, n);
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

// Rows first … last − 1 of the green plane; the first and last columns of a band that starts and
// ends at row pairs are filled after its rows (they win at the corners) from the nearest green
// sample of each row pair. The band reads the frame rows first − 1 … last.
DEMOSAIC_INLINE void GreenBand(const SFrameRows& frame, u8* plane, std::size_t height, unsigned greenParity,
                               std::size_t first, std::size_t last)
{
    const std::size_t width = frame.width;
    const std::size_t n = width / 2;
    const bool evenFirst = greenParity == 1;
    for (std::size_t y = std::max<std::size_t>(first, 1); y < std::min(last, height - 1); ++y)
    {
        const u8* row = frame.Row(y);
        // Row y has its green samples at columns ≡ 1 − greenParity + y (mod 2).
        if (((1 + greenParity + y) & 1u) == 0)
        {
            FillGreenRowEvenSites(frame.Row(y - 1), row, frame.Row(y + 1), plane + y * width, n);
        }
        else
        {
            FillGreenRowOddSites(frame.Row(y - 1), row, frame.Row(y + 1), plane + y * width, n);
        }
    }
    if (first == 0)
    {
        FillRowPairs(frame.Row(0), plane, n, !evenFirst);
    }
    if (last == height)
    {
        FillRowPairs(frame.Row(height - 1), plane + (height - 1) * width, n, evenFirst);
    }
    FillColumnPairs(frame, plane, 0, first / 2, last / 2, !evenFirst);
    // With greens first at odd columns the last row pair of the last column keeps the bottom row's value.
    const std::size_t lastColumnPairs = evenFirst ? height / 2 : height / 2 - 1;
    FillColumnPairs(frame, plane, width - 1, first / 2, std::min(last / 2, lastColumnPairs), evenFirst);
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

// Two 16 × 16 blocks side by side in registers of 32 bytes, one block per 16-byte half; without
// AVX2 the compiler splits them into pairs of 16-byte registers.
using CBytes32 = u8 __attribute__((vector_size(32)));
constexpr std::size_t kBlockPair = 2 * kBlock;
constexpr std::size_t kCacheLine = 64;

// Transposes the two 16 × 16 blocks whose 16 rows of 32 bytes start at in + i·inStep: row j of the
// left block goes to out + j·outStep, row j of the right one to out + (16 + j)·outStep. Each of the
// four rounds interleaves row i with row i + 8 within each half; as a bit pattern of (row, column)
// that rotates the eight index bits by one, so four rounds swap row and column. The pointers step
// from row to row behind an empty asm, which hides their values from the compiler: it would
// otherwise keep the 48 row addresses of a strip of blocks, spill them and reload one per access.
DEMOSAIC_INLINE void TransposeBlockPair(const u8* in, std::ptrdiff_t inStep, u8* out, std::ptrdiff_t outStep)
{
    CBytes32 rows[kBlock];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBlock; ++i, in += inStep)
    {
        std::memcpy(&rows[i], in, sizeof rows[i]);
        asm("" : "+r"(in));
    }
    for (int round = 0; round < 4; ++round)
    {
        CBytes32 next[kBlock];
        for (std::size_t i = 0; i < kBlock / 2; ++i)
        {
            next[2 * i] = __builtin_shufflevector(rows[i], rows[i + 8], 0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5,
                                                  37, 6, 38, 7, 39, 16, 48, 17, 49, 18, 50, 19, 51, 20, 52,
                                                  21, 53, 22, 54, 23, 55);
            next[2 * i + 1] = __builtin_shufflevector(rows[i], rows[i + 8], 8, 40, 9, 41, 10, 42, 11, 43, 12,
                                                      44, 13, 45, 14, 46, 15, 47, 24, 56, 25, 57, 26, 58, 27,
                                                      59, 28, 60, 29, 61, 30, 62, 31, 63);
        }
        std::memcpy(rows, next, sizeof rows);
    }
    u8* right = out + static_cast<std::ptrdiff_t>(kBlock) * outStep;
#pragma GCC unroll 16
    for (std::size_t j = 0; j < kBlock; ++j, out += outStep, right += outStep)
    {
        std::memcpy(out, &rows[j], kBlock);
        std::memcpy(right, reinterpret_cast<const u8*>(&rows[j]) + kBlock, kBlock);
        asm("" : "+r"(out), "+r"(right));
    }
}

// The bytes in … in + count − 1 in reverse order.
DEMOSAIC_INLINE void ReverseBytes(const u8* __restrict in, std::size_t count, u8* __restrict out)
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

// Rows first … last − 1 of the w × h frame after the rotation, into rows of out outPitch bytes
// apart. A quarter turn makes a frame column a row h bytes long: clockwise row r is column r read
// bottom up, counter-clockwise it is column w − 1 − r read top down. Whole pairs of 16 × 16 blocks
// are transposed, the strips past them copied pixel by pixel.
DEMOSAIC_INLINE void RotateRows(const u8* __restrict in, std::size_t w, std::size_t h, ERotation rotation,
                                std::size_t first, std::size_t last, u8* __restrict out, std::size_t outPitch)
{
    switch (rotation)
    {
    case ERotation::None:
    case ERotation::HalfTurn:
        for (std::size_t r = first; r < last; ++r)
        {
            u8* row = out + (r - first) * outPitch;
            if (rotation == ERotation::None)
            {
                std::memcpy(row, in + r * w, w);
            }
            else
            {
                ReverseBytes(in + (h - 1 - r) * w, w, row);
            }
        }
        return;
    case ERotation::Clockwise:
    case ERotation::CounterClockwise:
        break;
    }
    const bool clockwise = rotation == ERotation::Clockwise;
    const auto inStep = static_cast<std::ptrdiff_t>(w);
    const auto outStep = static_cast<std::ptrdiff_t>(outPitch);
    const std::size_t blockRowsEnd = first + (last - first) / kBlockPair * kBlockPair;
    const std::size_t blockColumnsEnd = h - h % kBlock;
    for (std::size_t c = 0; c < blockColumnsEnd; c += kBlock)
    {
        for (std::size_t r = first; r < blockRowsEnd; r += kBlockPair)
        {
            u8* block = out + (r - first) * outPitch + c;
            if (clockwise)
            {
                TransposeBlockPair(in + (h - 1 - c) * w + r, -inStep, block, outStep);
            }
            else
            {
                TransposeBlockPair(in + c * w + (w - kBlockPair - r), inStep,
                                   block + (kBlockPair - 1) * outPitch, -outStep);
            }
        }
    }
    for (std::size_t r = first; r < last; ++r)
    {
        for (std::size_t c = r < blockRowsEnd ? blockColumnsEnd : 0; c < h; ++c)
        {
            out[(r - first) * outPitch + c] = clockwise ? in[(h - 1 - c) * w + r] : in[c * w + (w - 1 - r)];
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
// second-level cache, and a band of a quarter turn reads one whole cache line of each frame row
// (half a line per band leaves the other half to be fetched again for the next band).
constexpr std::size_t kBandRows = 64;

} // namespace

DEMOSAIC_CLONES void InterpolateRedBlue(const u8* frame, u8* plane, std::uint32_t width, std::uint32_t height,
                                        unsigned columnParity, unsigned rowParity)
{
    RedBlueBand(SFrameRows{frame, 0, width, width}, plane, height, columnParity, rowParity, 0, height);
}

DEMOSAIC_CLONES void InterpolateGreen(const u8* frame, u8* plane, std::uint32_t width, std::uint32_t height,
                                      unsigned greenParity)
{
    GreenBand(SFrameRows{frame, 0, width, width}, plane, height, greenParity, 0, height);
}

DEMOSAIC_CLONES void DemosaicBayer(const u8* frame, ERotation rotation, u8* red, u8* green, u8* blue,
                                   std::uint32_t width, std::uint32_t height, const SBayerLayout& layout,
                                   u8* sharpenWork)
{
    const std::size_t w = width;
    const std::size_t h = height;
    const bool quarterTurn = rotation == ERotation::Clockwise || rotation == ERotation::CounterClockwise;
    const std::size_t frameWidth = quarterTurn ? h : w;
    const std::size_t frameHeight = quarterTurn ? w : h;
    // A rotated frame is turned chunk by chunk into a window that also keeps the last rows of the
    // chunk before: the turned frame never leaves the cache and each plane byte is written once. A
    // chunk of a quarter turn reads whole cache lines of the frame. The band demosaiced after a chunk
    // stops two rows short of its end, on a row pair, as its last row needs the row below.
    // The window's rows are a cache line longer than a plane's, so that the rows a transposed block
    // writes fall in different sets of the first-level cache.
    constexpr std::size_t kKept = 3;
    const std::size_t pitch = w + kCacheLine;
    std::unique_ptr<u8[]> window;
    if (rotation != ERotation::None)
    {
        window = std::make_unique_for_overwrite<u8[]>((kBandRows + kKept) * pitch);
    }
    std::size_t held = 0;
    std::size_t first = 0;
    for (std::size_t chunk = 0; chunk < h; chunk += kBandRows)
    {
        const std::size_t chunkEnd = std::min(h, chunk + kBandRows);
        const std::size_t last = chunkEnd == h ? h : chunkEnd - 2;
        SFrameRows rows{frame, 0, w, w};
        if (rotation != ERotation::None)
        {
            const std::size_t kept = std::min(chunk, kKept);
            std::memmove(window.get(), window.get() + (held - kept) * pitch, kept * pitch);
            RotateRows(frame, frameWidth, frameHeight, rotation, chunk, chunkEnd, window.get() + kept * pitch,
                       pitch);
            held = kept + chunkEnd - chunk;
            rows = SFrameRows{window.get(), chunk - kept, w, pitch};
        }
        if (red != nullptr)
        {
            RedBlueBand(rows, red, h, layout.redColumn, layout.redRow, first, last);
        }
        if (blue != nullptr)
        {
            RedBlueBand(rows, blue, h, layout.blueColumn, layout.blueRow, first, last);
        }
        if (green != nullptr)
        {
            GreenBand(rows, green, h, layout.greenParity, first, last);
        }
        first = last;
    }
    if (green != nullptr && sharpenWork != nullptr)
    {
        SmoothAndSharpen(green, sharpenWork, width, height);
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

DEMOSAIC_CLONES void Rotate(const u8* __restrict in, std::uint32_t width, std::uint32_t height,
                            ERotation rotation, u8* __restrict out)
{
    // A band of 64 rows reads one cache line of every frame row for a quarter turn, and the lines it
    // reads and writes stay in the second-level cache until they are complete.
    constexpr std::size_t kRotateBand = 64;
    const bool quarterTurn = rotation == ERotation::Clockwise || rotation == ERotation::CounterClockwise;
    const std::size_t rows = quarterTurn ? width : height;
    const std::size_t rowBytes = quarterTurn ? height : width;
    for (std::size_t first = 0; first < rows; first += kRotateBand)
    {
        RotateRows(in, width, height, rotation, first, std::min(rows, first + kRotateBand),
                   out + first * rowBytes, rowBytes);
    }
}
} // namespace DemosaicKernels
