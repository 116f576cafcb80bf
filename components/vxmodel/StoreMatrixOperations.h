#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"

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
