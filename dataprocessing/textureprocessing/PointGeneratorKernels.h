#pragma once

// The per-pixel geometry of the point generator, free of any generator state: how a laser-data
// pixel finds its ray in the calibration's tables, the laser plane turned to a pan position, the
// depth along a ray, the equalisation and cross-checked merge of the per-laser range images, and the
// world coordinates of a depth. Planes are plain arrays of n values; the caller checks sizes.

#include "dataprocessing/textureprocessing/GeometryTypes.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace PointGeneratorKernels
{
// Values at or below this are no depth.
constexpr float kMinDepth = 1.1920929e-7f;

// Where the pixels of the laser data lie in the calibration image.
struct SPixelMapping
{
    std::int32_t rowStep = 1;
    std::int32_t colStep = 1;
    std::int32_t rowOffset = 0;
    std::int32_t colOffset = 0;
    // Odd rows (columns) sit one calibration row (column) back.
    bool stagger = false;
    bool oddShift = false;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t calibWidth = 0;
};

// The mapping for the imaging mode's scaling (1, 1), (2, 2) or (3, 2) and a region (left, top,
// right, bottom) of the calibration image; raises "Scaling factors %d and %d do not correspond to
// known imaging modes" for any other scaling.
SPixelMapping MakePixelMapping(std::int32_t scaleX, std::int32_t scaleY, bool fullResolution,
                               const std::int32_t region[4], std::int32_t calibWidth);
inline std::int64_t CalibrationRow(const SPixelMapping& m, std::int32_t row)
{
    const std::int64_t r = row;
    return r * m.rowStep - (m.stagger ? r % m.rowStep : 0) + m.top + m.rowOffset;
}
inline std::int64_t CalibrationColumn(const SPixelMapping& m, std::int32_t column)
{
    const std::int64_t c = column;
    return m.left + m.colOffset + c * m.colStep - (m.oddShift ? c % 2 : 0);
}
// The index of pixel (row, column) in the ray tables.
inline std::int64_t RayIndex(const SPixelMapping& m, std::int32_t row, std::int32_t column)
{
    return std::int64_t{m.calibWidth} * CalibrationRow(m, row) + CalibrationColumn(m, column);
}
// Whether every pixel of a width × height laser image maps inside a calibWidth × calibHeight image.
bool MappingFits(const SPixelMapping& m, std::int32_t width, std::int32_t height, std::int32_t calibHeight);

// The cross-validation tolerance derived from the scan volume's depth range and the scaling.
float DefaultTolerance(float zMin, float zMax, std::int32_t scaleX, std::int32_t scaleY);

// Adds the pan positions of a plane (n values) to the set, skipping "no position" and runs of equal
// values cheaply before the set sees them.
void GatherPositions(const std::int32_t* plane, std::size_t n, std::set<std::int32_t>& positions);

// The laser plane (in-plane directions dirA, dirB, a point) carried by laserToCamera and turned by
// the pan angle about the y axis: n · X = d.
void TurnedPlane(const CMatrix4x4& laserToCamera, const CVector4& dirA, const CVector4& dirB,
                 const CVector4& point, double angle, CVector4& normal, double& distance);

// The distance from the camera centre along the ray (x, y, 1) to the plane n · X = d; 0 when the ray
// runs parallel to the plane.
inline float RayPlaneDepth(const CVector4& normal, double distance, double x, double y, double rayLength)
{
    const double dot = normal[0] * x + normal[1] * y + normal[2];
    if (dot < 1e-10 && dot > -1e-10)
    {
        return 0.0f;
    }
    return static_cast<float>(distance * rayLength / dot);
}

// The mean scale ratio of each plane to the one before it (count − 1 entries) over the pixels both
// have, or an empty list when the planes disagree too much to be equalised.
std::vector<double> NeighbourRatios(const float* const* planes, std::int32_t count, std::size_t n);
// Brings every plane to the geometric mean of the scales the ratios give.
void ApplyScales(float* const* planes, std::int32_t count, std::size_t n, const std::vector<double>& ratios);

// The cross-checked mean of four lasers' values at one pixel (values at or below kMinDepth are
// missing): the largest group whose values all lie pairwise within tolerance, the first such group
// in plane order; 0 when none.
float MergeFour(const float values[4], float tolerance);
// Merges the planes into plane 0: with four planes by MergeFour, otherwise the mean of the non-zero
// values.
void MergePlanes(float* const* planes, std::int32_t count, std::size_t n, float tolerance);
// Row 0 becomes a copy of row 1 and the last row of the one before it.
void CopyBorderRows(float* plane, std::size_t width, std::size_t height);
// An isolated value between two neighbours that agree within tolerance becomes their mean when it
// lies further than tolerance outside them; runs over the plane as one sequence.
void RemoveSpikes(float* values, std::size_t n, float tolerance);
// The spike tolerance for a calibration depth.
float SpikeTolerance(double calibrationDepth);

// Stores value into target as a float: a value above the float range leaves the target, one below it
// stores the lowest float.
void StoreAsFloat(double value, float& target);

// The world point (y, −x, z as stored) of the depth along the ray (x, y, 1) when the camera-frame point
// lies strictly inside the scan volume (−y within yMin … yMax, z within zMin … zMax); false otherwise.
bool DepthToWorld(const CMatrix4x4& cameraToWorld, double x, double y, float depth, float yMin, float yMax,
                  float zMin, float zMax, float out[3]);
} // namespace PointGeneratorKernels
