#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The byte image of a grid with 4-byte cells in the scan's depth streams: the texture frame, the
// grid header (with the null value unaligned at 61) and every cell, border included, row by row,
// all little-endian.
class CMatrixImage
{
public:
    static constexpr std::size_t kFrameOffset = 0;
    static constexpr std::size_t kCountOffset = 20;
    static constexpr std::size_t kPitchBytesOffset = 24;
    static constexpr std::size_t kPitchElementsOffset = 28;
    static constexpr std::size_t kWidthOffset = 32;
    static constexpr std::size_t kHeightOffset = 36;
    static constexpr std::size_t kBorderOffset = 40;
    static constexpr std::size_t kRoiOffset = 44;
    static constexpr std::size_t kUsesNullOffset = 60;
    static constexpr std::size_t kNullValueOffset = 61;
    static constexpr std::size_t kCellsOffset = 65;

    // The image's length for this grid.
    template <class T, int N> static std::size_t ImageLength(const CMatrix<T, N, 0>& grid)
    {
        return kCellsOffset + 4 * static_cast<std::size_t>(grid.GetElementCount());
    }

    // False when the buffer is shorter than the image.
    template <class T, int N>
    static bool ToImage(const CMatrix<T, N, 0>& grid, std::uint8_t* buffer, std::size_t length)
    {
        static_assert(sizeof(T) == 4, "the image holds 4-byte cells");
        if (length < ImageLength(grid))
        {
            return false;
        }
        const std::int32_t frame[5] = {grid.GetFrameU(), grid.GetFrameUEnd(), grid.GetFrameV(),
                                       grid.GetFrameVEnd(), grid.GetFrameScale()};
        for (std::size_t i = 0; i < 5; ++i)
        {
            Put(buffer + kFrameOffset + 4 * i, frame[i]);
        }
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        grid.GetROI(x0, x1, y0, y1);
        Put(buffer + kCountOffset, grid.GetElementCount());
        Put(buffer + kPitchBytesOffset, grid.GetPitchBytes());
        Put(buffer + kPitchElementsOffset, grid.GetPitchElements());
        Put(buffer + kWidthOffset, grid.GetWidth());
        Put(buffer + kHeightOffset, grid.GetHeight());
        Put(buffer + kBorderOffset, grid.GetBorder());
        Put(buffer + kRoiOffset, x0);
        Put(buffer + kRoiOffset + 4, x1);
        Put(buffer + kRoiOffset + 8, y0);
        Put(buffer + kRoiOffset + 12, y1);
        buffer[kUsesNullOffset] = grid.UsesNull() ? 1 : 0;
        Put(buffer + kNullValueOffset, grid.GetNullValue());
        const T* cells = grid.GetData();
        for (std::int32_t i = 0; i < grid.GetElementCount(); ++i)
        {
            Put(buffer + kCellsOffset + 4 * static_cast<std::size_t>(i), cells[i]);
        }
        return true;
    }

    // Replaces the grid by the image. The grid is emptied first and stays empty when the image is
    // shorter than its header or its cells, or when its sizes disagree with each other (the count,
    // the pitches and the region must be those of its width, height and border), so a damaged
    // image never writes past the cells it allocates and never allocates more than it holds.
    template <class T, int N>
    static bool FromImage(CMatrix<T, N, 0>& grid, const std::uint8_t* buffer, std::size_t length)
    {
        static_assert(sizeof(T) == 4, "the image holds 4-byte cells");
        grid.Resize(0, 0, 0);
        if (length < kCountOffset)
        {
            return false;
        }
        std::int32_t frame[5];
        for (std::size_t i = 0; i < 5; ++i)
        {
            frame[i] = Get<std::int32_t>(buffer + kFrameOffset + 4 * i);
        }
        if (length < kCellsOffset)
        {
            return false;
        }
        const std::int64_t count = Get<std::int32_t>(buffer + kCountOffset);
        const std::int64_t pitchBytes = Get<std::int32_t>(buffer + kPitchBytesOffset);
        const std::int64_t pitchElements = Get<std::int32_t>(buffer + kPitchElementsOffset);
        const std::int64_t width = Get<std::int32_t>(buffer + kWidthOffset);
        const std::int64_t height = Get<std::int32_t>(buffer + kHeightOffset);
        const std::int64_t border = Get<std::int32_t>(buffer + kBorderOffset);
        if (count < 0 || static_cast<std::uint64_t>(count) > (length - kCellsOffset) / 4)
        {
            return false;
        }
        if (width < 0 || height < 0 || border < 0 || (width == 0) != (height == 0))
        {
            return false;
        }
        const std::int64_t rowElements = width == 0 ? 0 : (width + 2 * border) * N;
        const std::int64_t rows = height == 0 ? 0 : height + 2 * border;
        // Divided, not multiplied: sizes from a damaged image could overflow the product.
        const bool countMatches = rowElements == 0 ? count == 0 && rows == 0
                                                   : count % rowElements == 0 && count / rowElements == rows;
        if (!countMatches || pitchElements != rowElements || pitchBytes != rowElements * 4)
        {
            return false;
        }
        const std::int32_t roi[4] = {
            Get<std::int32_t>(buffer + kRoiOffset), Get<std::int32_t>(buffer + kRoiOffset + 4),
            Get<std::int32_t>(buffer + kRoiOffset + 8), Get<std::int32_t>(buffer + kRoiOffset + 12)};
        const bool usesNull = buffer[kUsesNullOffset] != 0;
        const T nullValue = Get<T>(buffer + kNullValueOffset);
        if (count == 0)
        {
            grid.SetNullUse(usesNull, nullValue);
            grid.SetFrame(frame[0], frame[1], frame[2], frame[3], frame[4]);
            return true;
        }
        if (!grid.Resize(static_cast<int>(width), static_cast<int>(height), static_cast<int>(border)) ||
            grid.GetElementCount() != count || !grid.SetROI(roi[0], roi[1], roi[2], roi[3]))
        {
            grid.Resize(0, 0, 0);
            return false;
        }
        grid.SetNullUse(usesNull, nullValue);
        T* cells = grid.GetData();
        for (std::int64_t i = 0; i < count; ++i)
        {
            cells[i] = Get<T>(buffer + kCellsOffset + 4 * static_cast<std::size_t>(i));
        }
        grid.SetFrame(frame[0], frame[1], frame[2], frame[3], frame[4]);
        grid.ClearEdgeCounts();
        return true;
    }

private:
    template <class V> static void Put(std::uint8_t* at, V value)
    {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        at[0] = static_cast<std::uint8_t>(bits);
        at[1] = static_cast<std::uint8_t>(bits >> 8);
        at[2] = static_cast<std::uint8_t>(bits >> 16);
        at[3] = static_cast<std::uint8_t>(bits >> 24);
    }
    template <class V> static V Get(const std::uint8_t* at)
    {
        const std::uint32_t bits = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                                   std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
        return std::bit_cast<V>(bits);
    }
};
