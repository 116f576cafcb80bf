#pragma once

#include "framework/scan_framework/scanappframework/MatrixLineWalker.h"
#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <algorithm>
#include <climits>

// The distance of every cell from the edge of the data: a filled cell holds its distance in cells
// to the nearest empty cell or grid edge (1 on the boundary), an empty cell the negative of its
// distance to the nearest filled cell. Eight line passes (rows, columns, diagonals,
// anti-diagonals, both senses) give the distances along the lines; relaxation over the 3 × 3
// neighbourhoods finishes them, and a filled boundary cell in an inner corner counts 2, so that
// the boundary stays one cell wide. Without keepGapDistances the empty cells count 0.
template <class G> class CEdgeCountCommand
{
public:
    using grid_type = G;
    using result_type = meta::dsl::matrix<int, 1>;

    static result_type NewResult() { return result_type(0, 0, 0, false, INT_MAX); }

    void SetKeepGapDistances(bool keep) { m_keepGapDistances = keep; }
    // A channel of the grid, or any higher number for whole cells.
    void SetChannel(unsigned short channel) { m_channel = channel; }

    bool Run(result_type& result, const G& source)
    {
        if (!source.UsesNull() && m_channel < G::kChannels)
        {
            return false;
        }
        if (source.GetWidth() == 0)
        {
            result.Clear();
            return true;
        }
        if (!result.Resize(source.GetWidth(), source.GetHeight(), 1))
        {
            return false;
        }
        result.Fill(0);
        result.FillBorder(0);
        LinePasses(result, source);
        Relax(result, source.GetWidth(), source.GetHeight());
        RaiseInnerCorners(result, source.GetWidth(), source.GetHeight());
        if (!m_keepGapDistances)
        {
            for (int y = 0; y < source.GetHeight(); ++y)
            {
                for (int x = 0; x < source.GetWidth(); ++x)
                {
                    result.Cell(x, y, 0) = std::max(result.Cell(x, y, 0), 0);
                }
            }
            result.FillBorder(0);
        }
        return true;
    }

private:
    void LinePasses(result_type& result, const G& source) const
    {
        const CMatrixLineWalker<G> walker(source, m_channel);
        static constexpr int kDirections[8][2] = {{1, 0},  {0, 1},  {1, 1},   {-1, 1},
                                                  {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
        for (const auto& direction : kDirections)
        {
            const int dx = direction[0];
            const int dy = direction[1];
            walker.ForEachLine(dx, dy,
                               [&](int x, int y)
                               {
                                   walker.NullRun(x, y, dx, dy);
                                   int n = 0;
                                   for (; walker.Inside(x, y); x += dx, y += dy)
                                   {
                                       int& stored = result.Cell(x, y, 0);
                                       if (!walker.IsNull(x, y))
                                       {
                                           n = n > 0 ? n + 1 : 1;
                                           if (stored != 0 && stored <= n)
                                           {
                                               n = stored;
                                           }
                                           else
                                           {
                                               stored = n;
                                           }
                                       }
                                       else
                                       {
                                           n = n < 0 ? n - 1 : -1;
                                           if (stored != 0 && stored >= n)
                                           {
                                               n = stored;
                                           }
                                           else
                                           {
                                               stored = n;
                                           }
                                       }
                                   }
                               });
        }
    }

    // Sweeps, columns outer and rows inner, updating in place, until one changes nothing. The
    // first sweep shortens distances above 2 (filled) and below −2 (empty) through the diagonal
    // neighbours; every sweep gives cells no line pass reached (0) the distance of their nearest
    // empty neighbour plus one.
    static void Relax(result_type& result, int width, int height)
    {
        bool first = true;
        bool changed = true;
        while (changed)
        {
            changed = false;
            for (int x = 0; x < width; ++x)
            {
                for (int y = 0; y < height; ++y)
                {
                    int& value = result.Cell(x, y, 0);
                    if (value != 0 && (!first || (value >= -2 && value <= 2)))
                    {
                        continue;
                    }
                    int smallestPositive = INT_MAX;
                    int largestNegative = INT_MIN;
                    for (int dy = -1; dy <= 1; ++dy)
                    {
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            if ((dx == 0 && dy == 0) || x + dx < 0 || y + dy < 0 || x + dx >= width ||
                                y + dy >= height)
                            {
                                continue;
                            }
                            const int neighbour = result.Cell(x + dx, y + dy, 0);
                            if (neighbour > 0)
                            {
                                smallestPositive = std::min(smallestPositive, neighbour);
                            }
                            else if (neighbour < 0)
                            {
                                largestNegative = std::max(largestNegative, neighbour);
                            }
                        }
                    }
                    int next = value;
                    if (value > 2 && smallestPositive != INT_MAX)
                    {
                        next = std::min(value, smallestPositive + 1);
                    }
                    else if ((value < -2 || value == 0) && largestNegative != INT_MIN)
                    {
                        next = value == 0 ? largestNegative - 1 : std::max(value, largestNegative - 1);
                    }
                    if (next != value)
                    {
                        value = next;
                        changed = true;
                    }
                }
            }
            first = false;
        }
    }

    // A boundary cell (1) in an inner corner of the data becomes 2: its diagonal neighbour on one
    // side is outside the data, the two cells beside that diagonal are boundary cells and the three
    // cells on the opposite side are filled. Decided on the distances as they stand.
    static void RaiseInnerCorners(result_type& result, int width, int height)
    {
        const result_type before = result;
        auto at = [&](int x, int y) { return before.Cell(x, y, 0); };
        for (int y = 1; y < height - 1; ++y)
        {
            for (int x = 1; x < width - 1; ++x)
            {
                if (at(x, y) != 1)
                {
                    continue;
                }
                for (const int dx : {-1, 1})
                {
                    for (const int dy : {-1, 1})
                    {
                        if (at(x + dx, y + dy) < 1 && at(x + dx, y) == 1 && at(x, y + dy) == 1 &&
                            at(x - dx, y - dy) > 0 && at(x, y - dy) > 0 && at(x - dx, y) > 0)
                        {
                            result.Cell(x, y, 0) = 2;
                        }
                    }
                }
            }
        }
    }

    bool m_keepGapDistances = true;
    unsigned short m_channel = 0;
};
