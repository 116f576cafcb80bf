#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixLineWalker.h"

// Removes slivers: along every row and column, and every diagonal and anti-diagonal, a run of
// filled cells shorter than the direction's minimum and bounded by empty cells is emptied. Runs
// are measured on the source, so the directions do not influence each other; a run that reaches
// the end of its line stays. A minimum of 0 removes nothing.
template <class G> class CArchipelagoCommand
{
public:
    using grid_type = G;
    using result_type = G;

    static result_type NewResult() { return MatrixCommandSupport::NewResultGrid<G>(); }

    void SetMinimums(int lineMinimum, int diagonalMinimum)
    {
        m_lineMinimum = lineMinimum;
        m_diagonalMinimum = diagonalMinimum;
    }

    bool Run(result_type& result, const G& source)
    {
        if (!source.UsesNull() || !result.Assign(source))
        {
            return false;
        }
        const struct
        {
            int dx;
            int dy;
            int minimum;
        } directions[] = {{0, 1, m_lineMinimum},
                          {1, 0, m_lineMinimum},
                          {1, 1, m_diagonalMinimum},
                          {-1, 1, m_diagonalMinimum}};
        for (int c = 0; c < G::kChannels; ++c)
        {
            const CMatrixLineWalker<G> walker(source, c);
            for (const auto& direction : directions)
            {
                const int dx = direction.dx;
                const int dy = direction.dy;
                walker.ForEachLine(dx, dy,
                                   [&](int x, int y)
                                   {
                                       while (walker.Inside(x, y))
                                       {
                                           walker.NullRun(x, y, dx, dy);
                                           const int runX = x;
                                           const int runY = y;
                                           const int run = walker.DataRun(x, y, dx, dy);
                                           if (run <= 0 || !walker.Inside(x, y))
                                           {
                                               return;
                                           }
                                           if (run < direction.minimum)
                                           {
                                               for (int i = 0; i < run; ++i)
                                               {
                                                   result.Cell(runX + i * dx, runY + i * dy, c) =
                                                       source.GetNullValue();
                                               }
                                           }
                                       }
                                   });
            }
        }
        return true;
    }

private:
    int m_lineMinimum = 0;
    int m_diagonalMinimum = 0;
};
