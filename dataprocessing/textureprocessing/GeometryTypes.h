#pragma once

#include <array>

// Scanner geometry: lengths in inches, angles in radians. A point is (x, y, z, 1), a direction
// (x, y, z, 0).
using CVector4 = std::array<double, 4>;
// A 4 × 4 matrix stored row after row (element (r, c) at 4r + c), applied to column vectors.
using CMatrix4x4 = std::array<double, 16>;
