#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixKernelCommand.h"
#include "framework/scan_framework/scanappframework/MatrixOperandCommand.h"

// Variant 0 (despeckle) empties a filled cell with at least `threshold` empty cells in its kernel
// window; variant 1 (patch) fills an empty cell with at least `threshold` filled cells in its
// window with their mean. Counts every cell (and channel) it changes.
template <class G>
class CDespeckleCommand : public CMatrixOperandCommand<CDespeckleCommand<G>, 2>,
                          public CMatrixKernelCommand<CDespeckleCommand<G>>
{
public:
    using grid_type = G;
    using result_type = G;
    using T = typename G::value_type;
    using source_type = meta::dsl::matrix<T, G::kChannels>;

    static result_type NewResult() { return MatrixCommandSupport::NewResultGrid<G>(); }

    void SetVariant(int variant) { m_variant = variant; }
    void SetThreshold(unsigned short threshold) { m_threshold = threshold; }
    int GetChangedCount() const { return m_changed; }

    bool Run(result_type& result, const G& source)
    {
        m_changed = 0;
        return m_threshold != 0 && source.UsesNull() && this->KernelFits(source) && result.Assign(source) &&
               this->ForEachCell(result, MatrixCommandSupport::GridOf(source));
    }

    bool CellRule(result_type& result, const source_type& source, int x, int y, int c)
    {
        const bool centreNull = source.IsNull(x, y, c);
        if (centreNull != (m_variant == 1))
        {
            return true;
        }
        int nulls = 0;
        int filled = 0;
        long double sum = 0;
        this->ForEachKernelCell(x, y,
                                [&](int sx, int sy, double)
                                {
                                    if (source.IsNull(sx, sy, c))
                                    {
                                        ++nulls;
                                    }
                                    else
                                    {
                                        ++filled;
                                        sum += static_cast<long double>(source.Cell(sx, sy, c));
                                    }
                                });
        if (m_variant == 0 && nulls >= m_threshold)
        {
            result.Cell(x, y, c) = result.GetNullValue();
            ++m_changed;
        }
        else if (m_variant == 1 && filled >= m_threshold)
        {
            result.Cell(x, y, c) = MatrixCommandSupport::SumToCell<T>(sum / filled);
            ++m_changed;
        }
        return true;
    }

private:
    int m_variant = 0;
    unsigned short m_threshold = 0;
    int m_changed = 0;
};
