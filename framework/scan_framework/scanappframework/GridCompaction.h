#pragma once

#include <cstdint>
#include <vector>

// A scan taken at a coarser step than the grid it was stored in holds data only in every s-th
// column and row. The compaction finds that step so the empty lines between samples can go.
class CGridCompaction
{
public:
    // emptyColumns, emptyRows: per column and row, whether it holds no sample. Returns the step s
    // (the grid keeps columns and rows 0, s, 2s, ...), 1 when there is nothing to remove, -1 when
    // the grid does not start and end with data in both directions.
    static std::int32_t FindStep(const std::vector<bool>& emptyColumns, const std::vector<bool>& emptyRows);
    // How many lines of a grid of count lines stay at step s.
    static std::int32_t KeptCount(std::int32_t count, std::int32_t step)
    {
        return count - (step - 1) * (count / step);
    }

private:
    static bool Fits(const std::vector<bool>& empty, std::int32_t step);
};
