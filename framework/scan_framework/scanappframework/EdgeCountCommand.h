#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <algorithm>
#include <climits>
#include <vector>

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
    // Each pass carries a counter n along every line from its first filled cell: +1 per filled
    // cell (restarting at 1 after empty ones), −1 per empty cell (restarting at −1). A cell keeps a
    // distance it already holds when that is nearer (and n takes it); otherwise it takes n. The
    // lines of a pass are walked side by side, row after row, so that every pass reads the grid in
    // storage order; n = 0 marks a line that has not reached its first filled cell.
    void LinePasses(result_type& result, const G& source) const
    {
        const int width = source.GetWidth();
        const int height = source.GetHeight();
        const auto& grid = MatrixCommandSupport::GridOf(source);
        std::vector<unsigned char> empty(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                empty[static_cast<std::size_t>(y) * width + x] = grid.IsNull(x, y, m_channel) ? 1 : 0;
            }
        }
        auto step = [](int& n, int& stored, bool isEmpty)
        {
            if (!isEmpty)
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
            else if (n != 0)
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
        };
        auto rowPass = [&](int dx)
        {
            for (int y = 0; y < height; ++y)
            {
                const unsigned char* emptyRow = &empty[static_cast<std::size_t>(y) * width];
                int* row = &result.Cell(0, y, 0);
                int n = 0;
                for (int i = 0; i < width; ++i)
                {
                    const int x = dx > 0 ? i : width - 1 - i;
                    step(n, row[x], emptyRow[x] != 0);
                }
            }
        };
        // Columns, diagonals and anti-diagonals: the counter of the line through (x, y) arrives from
        // (x − dx, y − dy) in the row before.
        std::vector<int> previous(static_cast<std::size_t>(width));
        std::vector<int> current(static_cast<std::size_t>(width));
        auto crossPass = [&](int dx, int dy)
        {
            std::fill(previous.begin(), previous.end(), 0);
            for (int i = 0; i < height; ++i)
            {
                const int y = dy > 0 ? i : height - 1 - i;
                const unsigned char* emptyRow = &empty[static_cast<std::size_t>(y) * width];
                int* row = &result.Cell(0, y, 0);
                for (int x = 0; x < width; ++x)
                {
                    const int from = x - dx;
                    int n = i > 0 && from >= 0 && from < width ? previous[from] : 0;
                    step(n, row[x], emptyRow[x] != 0);
                    current[x] = n;
                }
                previous.swap(current);
            }
        };
        // A pass takes up what the passes before it left, so their order counts: rows, columns,
        // diagonals and anti-diagonals forwards, then the same backwards.
        rowPass(1);
        crossPass(0, 1);
        crossPass(1, 1);
        crossPass(-1, 1);
        rowPass(-1);
        crossPass(0, -1);
        crossPass(-1, -1);
        crossPass(1, -1);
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
