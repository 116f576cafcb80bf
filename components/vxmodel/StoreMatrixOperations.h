#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"

#include <utility>
#include <vector>

// Operations the scan's grids define themselves on top of the grid's commands.

// Every cell of the channel below 0 (a disabled depth sample) becomes 0 when `toZero` is set, else
// its magnitude, written through SetAt so that the edge-count cache follows null changes.
template <class T, int N> void ReplaceNegatives(CMatrix<T, N, 0>& grid, bool toZero, int channel)
{
    for (int x = 0; x < grid.GetWidth(); ++x)
    {
        for (int y = 0; y < grid.GetHeight(); ++y)
        {
            const T value = grid.GetAt(x, y, channel);
            if (value < T{})
            {
                grid.SetAt(x, y, channel, toZero ? T{} : static_cast<T>(-value));
            }
        }
    }
}

// Removes runs of samples shorter than the gaps (the archipelago command). Nothing happens when
// both gaps are 0 or the grid cannot hold a whole gap, as the command cannot look past the grid.
template <class T, int N> void RemoveIslands(CMatrix<T, N, 0>& grid, unsigned orthoGap, unsigned diagGap)
{
    const auto width = static_cast<unsigned>(grid.GetWidth());
    const auto height = static_cast<unsigned>(grid.GetHeight());
    if ((orthoGap == 0 && diagGap == 0) || width < orthoGap || height < orthoGap || width < diagGap ||
        height < diagGap || width == 0 || height == 0)
    {
        return;
    }
    grid.Cull(static_cast<int>(orthoGap), static_cast<int>(diagGap));
}

// Shrinks the grid by `factor` (the one-channel decimation command), then fixes up the cells the
// command's median-band average serves badly: for a factor of 2 every kept cell, otherwise those on
// the grid's outer rows and columns and next to an empty cell, take the source cell they stand for,
// (x, y) from (x * factor, y * factor). The region of interest becomes the whole grid. Factors below 2 do
// nothing.
template <class T, int N> void DecimateWithFixUp(CMatrix<T, N, 0>& grid, unsigned short factor)
{
    if (factor < 2)
    {
        return;
    }
    const CMatrix<T, N, 0> source = grid;
    grid.Decimate1(factor);
    const int width = grid.GetWidth();
    const int height = grid.GetHeight();
    const auto emptyNear = [&](int x, int y)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            for (int dy = -1; dy <= 1; ++dy)
            {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || grid.IsNull(nx, ny, 0))
                {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<std::pair<int, int>> fixes;
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            if (!grid.IsNull(x, y, 0) && (factor == 2 || emptyNear(x, y)))
            {
                fixes.emplace_back(x, y);
            }
        }
    }
    // Decided on the decimated grid as the command left it, then written.
    for (const auto& [x, y] : fixes)
    {
        const int sx = x * factor;
        const int sy = y * factor;
        if (sx < source.GetWidth() && sy < source.GetHeight())
        {
            grid.SetAt(x, y, 0, source.GetAt(sx, sy, 0));
        }
    }
    grid.SetROI(0, -1, 0, -1);
}
