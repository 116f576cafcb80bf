#pragma once

#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// What several grid commands share: the result grid they start from, the conversion of a sum
// back to a cell value and the median band of the decimations.
namespace MatrixCommandSupport
{

// The grid part of a grid: its null test and cells without a virtual call, for the inner loops.
template <class G> const meta::dsl::matrix<typename G::value_type, G::kChannels>& GridOf(const G& grid)
{
    return grid;
}

// A command's result grid: empty, with the largest value of the cell type as null value.
template <class G> G NewResultGrid()
{
    return G(0, 0, 0, true, std::numeric_limits<typename G::value_type>::max());
}

// Resizes without what a derived grid adds to Resize (frame, errors).
template <class G> bool ResizeGrid(G& grid, int width, int height, int border)
{
    return grid.meta::dsl::template matrix<typename G::value_type, G::kChannels>::Resize(width, height,
                                                                                         border);
}

// A sum stored as a cell: below the most negative value it stores that value, above the largest
// it stores 0 (as the filters always have).
template <class T> T SumToCell(long double sum)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        return sum != 0;
    }
    else
    {
        const long double largest = static_cast<long double>(std::numeric_limits<T>::max());
        const long double lowest = static_cast<long double>(std::numeric_limits<T>::lowest());
        if (std::isnan(sum))
        {
            // Not a number stays one; an integer cell has no such value.
            return std::numeric_limits<T>::has_quiet_NaN ? std::numeric_limits<T>::quiet_NaN() : T{};
        }
        if (sum < lowest)
        {
            return std::numeric_limits<T>::lowest();
        }
        if (sum > largest)
        {
            return static_cast<T>(0);
        }
        return static_cast<T>(sum);
    }
}

// The mean of the values within 0.05 of their median (the middle value, or the mean of the two
// middle values for an even count); false when there are none.
inline bool MedianBandMean(std::vector<double>& values, double& mean)
{
    if (values.empty())
    {
        return false;
    }
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    const double median = values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
    double sum = 0;
    int count = 0;
    for (double value : values)
    {
        if (value >= median - 0.05 && value <= median + 0.05)
        {
            sum += value;
            ++count;
        }
    }
    if (count == 0)
    {
        return false;
    }
    mean = sum / count;
    return true;
}

} // namespace MatrixCommandSupport

namespace MatrixCommandSupport
{

// Sizes the result of a decimation by `factor` and takes the source's null settings; the cells
// start empty (0 without a null value). False for factor 0 or a result with one side 0.
template <class G> bool PrepareDecimation(G& result, const G& source, unsigned short factor)
{
    if (factor == 0 ||
        !ResizeGrid(result, source.GetWidth() / factor, source.GetHeight() / factor, source.GetBorder()))
    {
        return false;
    }
    result.SetNullUse(source.UsesNull(), source.GetNullValue());
    result.FillNull();
    return true;
}

// The filled values of channel c in the factor × factor block that decimation cell (x, y) draws
// on: its first cell is (x − factor / 2, y − factor / 2); cells outside the grid are skipped.
// False when (x, y) is not a block's sampling cell or its result cell lies outside the result.
template <class R, class S>
bool CollectBlock(const R& result, const S& source, int x, int y, int c, unsigned short factor,
                  std::vector<double>& values)
{
    if (x % factor != 0 || y % factor != 0 || x / factor >= result.GetWidth() ||
        y / factor >= result.GetHeight())
    {
        return false;
    }
    values.clear();
    const int x0 = std::max(x - factor / 2, 0);
    const int y0 = std::max(y - factor / 2, 0);
    const int x1 = std::min(x - factor / 2 + factor - 1, source.GetWidth() - 1);
    const int y1 = std::min(y - factor / 2 + factor - 1, source.GetHeight() - 1);
    for (int sy = y0; sy <= y1; ++sy)
    {
        for (int sx = x0; sx <= x1; ++sx)
        {
            if (!source.IsNull(sx, sy, c))
            {
                values.push_back(static_cast<double>(source.Cell(sx, sy, c)));
            }
        }
    }
    return true;
}

} // namespace MatrixCommandSupport
