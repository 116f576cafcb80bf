#include "framework/scan_framework/scanappframework/GridCompaction.h"

bool CGridCompaction::Fits(const std::vector<bool>& empty, std::int32_t step)
{
    const auto count = static_cast<std::int32_t>(empty.size());
    if (count % step != 1)
    {
        return false;
    }
    for (std::int32_t line = 0; line < count; ++line)
    {
        if (line % step != 0 && !empty[static_cast<std::size_t>(line)])
        {
            return false;
        }
    }
    return true;
}

std::int32_t CGridCompaction::FindStep(const std::vector<bool>& emptyColumns,
                                       const std::vector<bool>& emptyRows)
{
    if (emptyColumns.empty() || emptyRows.empty() || emptyColumns.front() || emptyColumns.back() ||
        emptyRows.front() || emptyRows.back())
    {
        return -1;
    }
    std::int32_t gap = 0;
    while (static_cast<std::size_t>(gap + 1) < emptyColumns.size() &&
           emptyColumns[static_cast<std::size_t>(gap + 1)])
    {
        ++gap;
    }
    if (gap == 0)
    {
        return 1;
    }
    for (std::int32_t step = gap + 1; step >= 2; --step)
    {
        if (Fits(emptyColumns, step) && Fits(emptyRows, step))
        {
            return step;
        }
    }
    return 1;
}
