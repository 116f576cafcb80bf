#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixOperandCommand.h"

#include <vector>

// Keeps every factor-th row and column of an x, y, z grid. The depth (channel 2) of a kept cell
// becomes the mean of the block's depths near their median, so an outlier in the block does not
// move it; x and y stay those of the kept cell.
template <class G> class CDecimateCommand : public CMatrixOperandCommand<CDecimateCommand<G>, 2>
{
public:
    using grid_type = G;
    using result_type = G;
    using T = typename G::value_type;
    using source_type = meta::dsl::matrix<T, G::kChannels>;

    static result_type NewResult() { return MatrixCommandSupport::NewResultGrid<G>(); }

    void SetFactor(unsigned short factor) { m_factor = factor; }

    bool Run(result_type& result, const G& source)
    {
        if constexpr (G::kChannels < 3)
        {
            return false;
        }
        else
        {
            return MatrixCommandSupport::PrepareDecimation(result, source, m_factor) &&
                   this->ForEachCell(result, MatrixCommandSupport::GridOf(source));
        }
    }

    bool CellRule(result_type& result, const source_type& source, int x, int y, int c)
    {
        if (c != 2 || !MatrixCommandSupport::CollectBlock(result, source, x, y, 2, m_factor, m_values))
        {
            return true;
        }
        double mean = 0;
        const bool found = MatrixCommandSupport::MedianBandMean(m_values, mean);
        for (int channel = 0; channel < 3; ++channel)
        {
            T value = result.GetNullValue();
            if (found)
            {
                value = channel == 2 ? static_cast<T>(mean) : source.Cell(x, y, channel);
            }
            result.Cell(x / m_factor, y / m_factor, channel) = value;
        }
        return true;
    }

private:
    unsigned short m_factor = 0;
    std::vector<double> m_values;
};
