#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"

// Copies between the store's grids, as the scan and the merge code make their work grids.

// The target becomes a copy of the source's size (border 0), frame and cells, with null value 0 in
// use. Nothing is copied when the target cannot be resized.
template <class T, int N> void CopyCells(CMatrix<T, N, 0>& target, const CMatrix<T, N, 0>& source)
{
    if (&target == &source || !target.Resize(source.GetWidth(), source.GetHeight(), 0))
    {
        return;
    }
    target.SetNullUse(true, T{});
    target.SetFrame(source.GetFrameU(), source.GetFrameUEnd(), source.GetFrameV(), source.GetFrameVEnd(),
                    source.GetFrameScale());
    for (int x = 0; x < source.GetWidth(); ++x)
    {
        for (int y = 0; y < source.GetHeight(); ++y)
        {
            for (int c = 0; c < N; ++c)
            {
                target.SetAt(x, y, c, source.GetAt(x, y, c));
            }
        }
    }
}

// The target takes the source's size and cells inside a border of `border` cells (the source's
// border when negative) that holds the target's own null value (0 without one); it keeps its own
// null settings and takes the source's frame. Its edge-count cache is left empty rather than taken
// from the source: the counts of a grid with another border need not match, and an empty cache is
// only recomputed.
template <class T, int N>
void AssignWithBorder(CMatrix<T, N, 0>& target, const CMatrix<T, N, 0>& source, int border)
{
    if (&target == &source)
    {
        return;
    }
    const int ring = border < 0 ? source.GetBorder() : border;
    if (target.Resize(source.GetWidth(), source.GetHeight(), ring))
    {
        target.FillBorder(target.UsesNull() ? target.GetNullValue() : T{});
        for (int y = 0; y < source.GetHeight(); ++y)
        {
            for (int x = 0; x < source.GetWidth(); ++x)
            {
                for (int c = 0; c < N; ++c)
                {
                    target.SetAt(x, y, c, source.GetAt(x, y, c));
                }
            }
        }
    }
    target.SetFrame(source.GetFrameU(), source.GetFrameUEnd(), source.GetFrameV(), source.GetFrameVEnd(),
                    source.GetFrameScale());
    target.ClearEdgeCounts();
}
