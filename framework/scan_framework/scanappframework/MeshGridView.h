#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Read access to the x, y, z samples of a mesh grid for the triangulation and the writers, which
// walk millions of cells and must not pay a virtual call per value.
struct SMeshGridView
{
    // Channel 0 of cell (0, 0); cell (x, y), channel c is at origin[y * pitch + x * 3 + c].
    const double* origin = nullptr;
    std::ptrdiff_t pitch = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool usesNull = false;
    double nullValue = 0.0;

    const double* Cell(std::int32_t x, std::int32_t y) const { return origin + y * pitch + x * 3; }
    // The grid's own null test (meta::dsl::matrix::IsNullValue), for a grid that uses its null value.
    bool IsNullValue(double value) const
    {
        return usesNull && std::fabs(value - nullValue) <= 10 * std::numeric_limits<double>::epsilon();
    }
    bool IsNull(std::int32_t x, std::int32_t y) const { return IsNullValue(Cell(x, y)[0]); }
};
