#pragma once

#include <cstdint>
#include <vector>

// One cell of a traced outline; the third value is kept for the record's layout and is always 0.
struct CMatrixContourStep
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

// One closed outline of the data of a grid, as boundary tracing finds it.
struct CMatrixContour
{
    std::int32_t flag = 1;
    std::vector<CMatrixContourStep> steps;
};
