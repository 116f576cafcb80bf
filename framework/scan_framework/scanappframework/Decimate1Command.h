#pragma once

#include "framework/scan_framework/scanappframework/MatrixCommandSupport.h"
#include "framework/scan_framework/scanappframework/MatrixOperandCommand.h"

#include <vector>

// Keeps every factor-th row and column of a one-value grid: a kept cell becomes the mean of its
// block's values near their median, or empty when fewer than half the block holds values.
template <class G> class CDecimate1Command : public CMatrixOperandCommand<CDecimate1Command<G>, 2>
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
        return MatrixCommandSupport::PrepareDecimation(result, source, m_factor) &&
               this->ForEachCell(result, MatrixCommandSupport::GridOf(source));
    }

    bool CellRule(result_type& result, const source_type& source, int x, int y, int c)
    {
        if (c != 0 || !MatrixCommandSupport::CollectBlock(result, source, x, y, 0, m_factor, m_values))
        {
            return true;
        }
        double mean = 0;
        const bool enough = m_values.size() >= static_cast<std::size_t>(m_factor * m_factor / 2);
        const bool found = enough && MatrixCommandSupport::MedianBandMean(m_values, mean);
        result.Cell(x / m_factor, y / m_factor, 0) = found ? static_cast<T>(mean) : result.GetNullValue();
        return true;
    }

private:
    unsigned short m_factor = 0;
    std::vector<double> m_values;
};
