#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixLineWalker.h"

#include <cfloat>
#include <cmath>

// Fills the gaps between samples along rows, columns and both diagonals by linear interpolation.
// Each enabled direction adds its weighted fill; a gap cell keeps a value only when every enabled
// direction filled it. Gaps at either end of a line, and gaps longer than the direction's limit
// (0: no limit), stay empty.
template <class G> class CInterpolateCommand
{
public:
    using grid_type = G;
    using result_type = G;
    using T = typename G::value_type;

    static result_type NewResult() { return MatrixCommandSupport::NewResultGrid<G>(); }

    void SetGaps(unsigned rowMaxGap, unsigned columnMaxGap, unsigned diagonalMaxGap)
    {
        m_rowGap = rowMaxGap;
        m_columnGap = columnMaxGap;
        m_diagonalGap = diagonalMaxGap;
    }
    void SetWeights(double rowWeight, double columnWeight, double diagonalWeight)
    {
        m_rowWeight = rowWeight;
        m_columnWeight = columnWeight;
        m_diagonalWeight = diagonalWeight;
    }

    bool Run(result_type& result, const G& source)
    {
        if (!source.UsesNull() || !result.Assign(source))
        {
            return false;
        }
        meta::dsl::matrix<unsigned char, G::kChannels> passes(source.GetWidth(), source.GetHeight(), 0, false,
                                                              255);
        const struct
        {
            int dx;
            int dy;
            unsigned gap;
            double weight;
        } directions[] = {{1, 0, m_rowGap, m_rowWeight},
                          {0, 1, m_columnGap, m_columnWeight},
                          {1, 1, m_diagonalGap, m_diagonalWeight},
                          {-1, 1, m_diagonalGap, m_diagonalWeight}};
        int enabled = 0;
        for (const auto& direction : directions)
        {
            enabled += std::fabs(direction.weight) > 10 * DBL_EPSILON ? 1 : 0;
        }
        for (int c = 0; c < G::kChannels; ++c)
        {
            const CMatrixLineWalker<G> walker(source, c);
            for (const auto& direction : directions)
            {
                if (std::fabs(direction.weight) > 10 * DBL_EPSILON)
                {
                    FillDirection(result, source, walker, passes, c, direction.dx, direction.dy,
                                  direction.gap, direction.weight);
                }
            }
        }
        for (int y = 0; y < source.GetHeight(); ++y)
        {
            for (int x = 0; x < source.GetWidth(); ++x)
            {
                for (int c = 0; c < G::kChannels; ++c)
                {
                    if (MatrixCommandSupport::GridOf(source).IsNull(x, y, c) &&
                        passes.Cell(x, y, c) != enabled)
                    {
                        result.Cell(x, y, c) = source.GetNullValue();
                    }
                }
            }
        }
        return true;
    }

private:
    template <class Counters>
    static void FillDirection(result_type& result, const G& source, const CMatrixLineWalker<G>& walker,
                              Counters& passes, int c, int dx, int dy, unsigned maxGap, double weight)
    {
        walker.ForEachLine(dx, dy,
                           [&](int x, int y)
                           {
                               walker.NullRun(x, y, dx, dy);
                               while (walker.DataRun(x, y, dx, dy) > 0)
                               {
                                   const long double left = source.Cell(x - dx, y - dy, c);
                                   const int gapX = x;
                                   const int gapY = y;
                                   const int gap = walker.NullRun(x, y, dx, dy);
                                   if (gap <= 0 || !walker.Inside(x, y))
                                   {
                                       return;
                                   }
                                   if (maxGap != 0 && static_cast<unsigned>(gap) > maxGap)
                                   {
                                       continue;
                                   }
                                   const long double right = source.Cell(x, y, c);
                                   for (int k = 1; k <= gap; ++k)
                                   {
                                       const int cx = gapX + (gap - k) * dx;
                                       const int cy = gapY + (gap - k) * dy;
                                       const long double fill =
                                           (right - k * (right - left) / (gap + 1)) * weight;
                                       T& cell = result.Cell(cx, cy, c);
                                       cell = result.IsNull(cx, cy, c)
                                                  ? MatrixCommandSupport::SumToCell<T>(fill)
                                                  : MatrixCommandSupport::SumToCell<T>(cell + fill);
                                       ++passes.Cell(cx, cy, c);
                                   }
                               }
                           });
    }

    unsigned m_rowGap = 0;
    unsigned m_columnGap = 0;
    unsigned m_diagonalGap = 0;
    double m_rowWeight = 0.25;
    double m_columnWeight = 0.25;
    double m_diagonalWeight = 0.25;
};
