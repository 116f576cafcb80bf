#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixKernelCommand.h"
#include "framework/scan_framework/scanappframework/MatrixOperandCommand.h"

#include <cfloat>

// The spread (largest minus smallest) of the filled values in each filled cell's kernel window:
// large where the surface jumps.
template <class G>
class CDeltaCommand : public CMatrixOperandCommand<CDeltaCommand<G>, 2>,
                      public CMatrixKernelCommand<CDeltaCommand<G>>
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
        double lowest = DBL_MAX;
        double highest = -DBL_MAX;
        this->ForEachKernelCell(x, y,
                                [&](int sx, int sy, double)
                                {
                                    if (!source.IsNull(sx, sy, c))
                                    {
                                        const double value = static_cast<double>(source.Cell(sx, sy, c));
                                        lowest = std::min(lowest, value);
                                        highest = std::max(highest, value);
                                    }
                                });
        result.Cell(x, y, c) = MatrixCommandSupport::SumToCell<T>(static_cast<long double>(highest) - lowest);
        return true;
    }
};
