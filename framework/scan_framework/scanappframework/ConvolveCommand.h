#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixKernelCommand.h"
#include "framework/scan_framework/scanappframework/MatrixOperandCommand.h"

// Smooths a grid with a kernel. An empty cell stays empty; an empty cell inside the window of a
// filled one counts with the filled cell's own value, so the data do not bleed into the gaps.
template <class G>
class CConvolveCommand : public CMatrixOperandCommand<CConvolveCommand<G>, 2>,
                         public CMatrixKernelCommand<CConvolveCommand<G>>
{
public:
    using grid_type = G;
    using result_type = G;
    using T = typename G::value_type;
    using source_type = meta::dsl::matrix<T, G::kChannels>;

    static result_type NewResult() { return MatrixCommandSupport::NewResultGrid<G>(); }

    bool Run(result_type& result, const G& source)
    {
        return this->KernelFits(source) && result.Assign(source) &&
               this->ForEachCell(result, MatrixCommandSupport::GridOf(source));
    }

    bool CellRule(result_type& result, const source_type& source, int x, int y, int c)
    {
        if (source.IsNull(x, y, c))
        {
            return true;
        }
        const T centre = source.Cell(x, y, c);
        long double sum = 0;
        this->ForEachKernelCell(x, y,
                                [&](int sx, int sy, double weight)
                                {
                                    const T value =
                                        source.IsNull(sx, sy, c) ? centre : source.Cell(sx, sy, c);
                                    sum += static_cast<long double>(weight) * static_cast<long double>(value);
                                });
        result.Cell(x, y, c) = MatrixCommandSupport::SumToCell<T>(sum);
        return true;
    }
};
