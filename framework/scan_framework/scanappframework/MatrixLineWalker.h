#pragma once

#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// A window over a grid that walks its rows, columns, diagonals (x and y increasing together) and
// anti-diagonals (x decreasing as y increases), in either sense, and measures runs of empty and
// filled cells of one channel. A direction is a step (dx, dy) with each of dx, dy in −1..1.
template <class G> class CMatrixLineWalker
{
public:
    // The whole grid.
    CMatrixLineWalker(const G& grid, int channel)
        : CMatrixLineWalker(grid, channel, 0, grid.GetWidth() - 1, 0, grid.GetHeight() - 1)
    {
    }
    // A window, clipped to the grid.
    CMatrixLineWalker(const G& grid, int channel, int x0, int x1, int y0, int y1)
        : m_x0(std::max(x0, 0)), m_x1(std::min(x1, grid.GetWidth() - 1)), m_y0(std::max(y0, 0)),
          m_y1(std::min(y1, grid.GetHeight() - 1)), m_stride(std::max(m_x1 - m_x0 + 1, 0))
    {
        // The walks cross the grid in every direction: a byte per cell keeps them in the cache.
        const meta::dsl::matrix<typename G::value_type, G::kChannels>& cells = grid;
        m_empty.resize(static_cast<std::size_t>(m_stride) * std::max(m_y1 - m_y0 + 1, 0));
        for (int y = m_y0; y <= m_y1; ++y)
        {
            for (int x = m_x0; x <= m_x1; ++x)
            {
                m_empty[Offset(x, y)] = cells.IsNull(x, y, channel) ? 1 : 0;
            }
        }
    }

    bool Inside(int x, int y) const { return x >= m_x0 && x <= m_x1 && y >= m_y0 && y <= m_y1; }
    // Inside the window only.
    bool IsNull(int x, int y) const { return m_empty[Offset(x, y)] != 0; }

    // The length of the run of empty (NullRun) or filled (DataRun) cells from (x, y) along the
    // direction; the position moves to the first cell past the run. −1 when (x, y) lies outside.
    int NullRun(int& x, int& y, int dx, int dy) const { return Run(x, y, dx, dy, true); }
    int DataRun(int& x, int& y, int dx, int dy) const { return Run(x, y, dx, dy, false); }

    int NullRunRowForward(int& x, int& y) const { return NullRun(x, y, 1, 0); }
    int NullRunRowBackward(int& x, int& y) const { return NullRun(x, y, -1, 0); }
    int NullRunColumnForward(int& x, int& y) const { return NullRun(x, y, 0, 1); }
    int NullRunColumnBackward(int& x, int& y) const { return NullRun(x, y, 0, -1); }
    int NullRunDiagonalForward(int& x, int& y) const { return NullRun(x, y, 1, 1); }
    int NullRunAntiDiagonalForward(int& x, int& y) const { return NullRun(x, y, -1, 1); }

    // One step along a diagonal or anti-diagonal; a step that leaves the window ends on the end
    // position (x1 + 1, y1 + 1) and answers false.
    bool NextOnDiagonal(int& x, int& y) const { return Step(x, y, 1, 1); }
    bool NextOnAntiDiagonal(int& x, int& y) const { return Step(x, y, -1, 1); }

    // Calls visit(x, y) with the first cell of every line of the window along the direction.
    template <class Visit> void ForEachLine(int dx, int dy, Visit visit) const
    {
        for (int y = m_y0; y <= m_y1; ++y)
        {
            const bool edgeRow = y == m_y0 || y == m_y1;
            for (int x = m_x0; x <= m_x1; x = (edgeRow || x == m_x1) ? x + 1 : m_x1)
            {
                if (!Inside(x - dx, y - dy))
                {
                    visit(x, y);
                }
            }
        }
    }

private:
    int Run(int& x, int& y, int dx, int dy, bool nulls) const
    {
        if (!Inside(x, y))
        {
            return -1;
        }
        int length = 0;
        while (Inside(x, y) && IsNull(x, y) == nulls)
        {
            ++length;
            x += dx;
            y += dy;
        }
        return length;
    }

    bool Step(int& x, int& y, int dx, int dy) const
    {
        x += dx;
        y += dy;
        if (Inside(x, y))
        {
            return true;
        }
        x = m_x1 + 1;
        y = m_y1 + 1;
        return false;
    }

    std::size_t Offset(int x, int y) const
    {
        return static_cast<std::size_t>(y - m_y0) * static_cast<std::size_t>(m_stride) +
               static_cast<std::size_t>(x - m_x0);
    }

    int m_x0;
    int m_x1;
    int m_y0;
    int m_y1;
    int m_stride;
    std::vector<unsigned char> m_empty;
};
