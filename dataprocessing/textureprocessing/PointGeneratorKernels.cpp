#include "dataprocessing/textureprocessing/PointGeneratorKernels.h"

#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PointGeneratorKernels
{
namespace
{
constexpr const char* kFile = "PointGeneratorKernels";

// Two neighbouring range images whose ratio strays this far from 1 disagree at that pixel.
constexpr double kRatioOutlier = 0.01;
// Below this many agreeing pixels a pair of planes says too little to stop the equalisation.
constexpr std::size_t kRatioEvidence = 1000;

float Mean(const float* v, const int* pick, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        sum += v[pick[i]];
    }
    return sum / static_cast<float>(count);
}

bool Agree(const float* v, const int* pick, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count; ++j)
        {
            if (!(std::fabs(v[pick[i]] - v[pick[j]]) < tolerance))
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace

SPixelMapping MakePixelMapping(std::int32_t scaleX, std::int32_t scaleY, bool fullResolution,
                               const std::int32_t region[4], std::int32_t calibWidth)
{
    SPixelMapping m;
    const std::int32_t factor = fullResolution ? 1 : 2;
    m.rowStep = scaleY * factor;
    m.colStep = scaleX * factor;
    m.colOffset = fullResolution ? 0 : 1;
    m.left = region[0];
    m.top = region[1];
    m.calibWidth = calibWidth;
    // In the subsampled modes the sensor starts its rows two lines down unless the region's height
    // is a multiple of 4.
    const bool heightQuad = (std::int64_t{region[3]} - region[1]) % 4 == 0;
    if (scaleX == 1 && scaleY == 1)
    {
        return m;
    }
    if (scaleX == 2 && scaleY == 2)
    {
        m.rowOffset = heightQuad ? 2 : 0;
        m.oddShift = m.stagger = fullResolution;
        return m;
    }
    if (scaleX == 3 && scaleY == 2)
    {
        m.rowOffset = heightQuad ? 2 : 0;
        m.colOffset = 1;
        m.stagger = fullResolution;
        return m;
    }
    throw NewError(nullptr, kFile, __LINE__,
                   "Scaling factors %d and %d do not correspond to known imaging modes", scaleX, scaleY);
}

bool MappingFits(const SPixelMapping& m, std::int32_t width, std::int32_t height, std::int32_t calibHeight)
{
    if (width <= 0 || height <= 0)
    {
        return true;
    }
    // Both coordinates grow with the pixel's, so the first and last pixel bound them.
    const std::int64_t firstRow = CalibrationRow(m, 0);
    const std::int64_t lastRow = CalibrationRow(m, height - 1);
    const std::int64_t firstColumn = CalibrationColumn(m, 0);
    const std::int64_t lastColumn = CalibrationColumn(m, width - 1);
    return firstRow >= 0 && lastRow < calibHeight && firstColumn >= 0 && lastColumn < m.calibWidth;
}

float DefaultTolerance(float zMin, float zMax, std::int32_t scaleX, std::int32_t scaleY)
{
    const float mid = (zMin + zMax) / 2.0f;
    return static_cast<float>(std::max(scaleX, scaleY)) * 0.02f * mid / (mid < 20.0f ? 7.0f : 3.0f);
}

void GatherPositions(const std::int32_t* plane, std::size_t n, std::set<std::int32_t>& positions)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::int32_t value = plane[i];
        if (value != ILaserIntersectionData::kNoPosition && (i == 0 || value != plane[i - 1]))
        {
            positions.insert(value);
        }
    }
}

void TurnedPlane(const CMatrix4x4& laserToCamera, const CVector4& dirA, const CVector4& dirB,
                 const CVector4& point, double angle, CVector4& normal, double& distance)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // M = R · L with R the turn about the y axis.
    CMatrix4x4 M;
    for (int col = 0; col < 4; ++col)
    {
        const double l0 = laserToCamera[col];
        const double l1 = laserToCamera[4 + col];
        const double l2 = laserToCamera[8 + col];
        const double l3 = laserToCamera[12 + col];
        M[col] = c * l0 - s * l2;
        M[4 + col] = l1;
        M[8 + col] = s * l0 + c * l2;
        M[12 + col] = l3;
    }
    const double cross[3] = {dirA[1] * dirB[2] - dirA[2] * dirB[1], dirA[2] * dirB[0] - dirA[0] * dirB[2],
                             dirA[0] * dirB[1] - dirA[1] * dirB[0]};
    double onPlane[3];
    for (int r = 0; r < 3; ++r)
    {
        normal[r] = M[4 * r] * cross[0] + M[4 * r + 1] * cross[1] + M[4 * r + 2] * cross[2];
        onPlane[r] =
            M[4 * r] * point[0] + M[4 * r + 1] * point[1] + M[4 * r + 2] * point[2] + M[4 * r + 3] * point[3];
    }
    normal[3] = M[12] * cross[0] + M[13] * cross[1] + M[14] * cross[2];
    distance = normal[0] * onPlane[0] + normal[1] * onPlane[1] + normal[2] * onPlane[2];
}

std::vector<double> NeighbourRatios(const float* const* planes, std::int32_t count, std::size_t n)
{
    std::vector<double> ratios;
    bool disagree = false;
    for (std::int32_t u = 0; u + 1 < count; ++u)
    {
        const float* a = planes[u];
        const float* b = planes[u + 1];
        double sum = 0.0;
        std::size_t good = 0;
        std::size_t outliers = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (a[i] != 0.0f && b[i] != 0.0f)
            {
                const double r = b[i] / a[i];
                if (std::fabs(r - 1.0) >= kRatioOutlier)
                {
                    ++outliers;
                }
                else
                {
                    sum += r;
                    ++good;
                }
            }
        }
        ratios.push_back(good > 0 ? sum / static_cast<double>(good) : 1.0);
        if (good > kRatioEvidence && outliers > good / 2)
        {
            disagree = true;
        }
    }
    if (disagree)
    {
        ratios.clear();
    }
    return ratios;
}

void ApplyScales(float* const* planes, std::int32_t count, std::size_t n, const std::vector<double>& ratios)
{
    if (count < 2 || ratios.size() + 1 != static_cast<std::size_t>(count))
    {
        return;
    }
    // Plane u's scale against plane 0, and their geometric mean.
    std::vector<double> scales(static_cast<std::size_t>(count), 1.0);
    double product = 1.0;
    for (std::int32_t u = 1; u < count; ++u)
    {
        scales[static_cast<std::size_t>(u)] =
            scales[static_cast<std::size_t>(u) - 1] * ratios[static_cast<std::size_t>(u) - 1];
        product *= scales[static_cast<std::size_t>(u)];
    }
    const double mean = std::pow(product, 1.0 / count);
    for (std::int32_t u = 0; u < count; ++u)
    {
        const float divisor = static_cast<float>(scales[static_cast<std::size_t>(u)] / mean);
        ISignalProcessingPrimitives::DivValueToArrayInPlace(divisor, planes[u], static_cast<int>(n));
    }
}

float MergeFour(const float values[4], float tolerance)
{
    float v[4];
    int count = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (values[i] > kMinDepth)
        {
            v[count++] = values[i];
        }
    }
    // Groups of the present values, largest first, each size in plane order.
    static constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    static constexpr int kAll[4] = {0, 1, 2, 3};
    if (count == 0)
    {
        return 0.0f;
    }
    if (count == 1)
    {
        return v[0];
    }
    if (count >= 3 && Agree(v, kAll, count, tolerance))
    {
        return Mean(v, kAll, count);
    }
    if (count == 4)
    {
        for (const auto& triple : kTriples)
        {
            if (Agree(v, triple, 3, tolerance))
            {
                return Mean(v, triple, 3);
            }
        }
    }
    for (const auto& pair : kPairs)
    {
        if (pair[1] < count && Agree(v, pair, 2, tolerance))
        {
            return Mean(v, pair, 2);
        }
    }
    return 0.0f;
}

void MergePlanes(float* const* planes, std::int32_t count, std::size_t n, float tolerance)
{
    if (count <= 0)
    {
        return;
    }
    float* merged = planes[0];
    if (count == 4)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float values[4] = {planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
            merged[i] = MergeFour(values, tolerance);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        int present = 0;
        for (std::int32_t p = 0; p < count; ++p)
        {
            const float value = planes[p][i];
            if (value != 0.0f)
            {
                sum += value;
                ++present;
            }
        }
        if (present > 0)
        {
            merged[i] = sum / static_cast<float>(present);
        }
    }
}

void CopyBorderRows(float* plane, std::size_t width, std::size_t height)
{
    if (height < 2)
    {
        return;
    }
    std::copy_n(plane + width, width, plane);
    std::copy_n(plane + (height - 2) * width, width, plane + (height - 1) * width);
}

void RemoveSpikes(float* values, std::size_t n, float tolerance)
{
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const float a = values[i - 1];
        const float b = values[i + 1];
        if (a < kMinDepth || b < kMinDepth)
        {
            continue;
        }
        const float hi = std::max(a, b);
        const float lo = std::min(a, b);
        if (hi - lo < tolerance && (values[i] < lo - tolerance || values[i] > hi + tolerance))
        {
            values[i] = (hi + lo) / 2.0f;
        }
    }
}

float SpikeTolerance(double calibrationDepth)
{
    const float seventh = static_cast<float>(calibrationDepth / 7.0);
    return static_cast<float>(seventh * 0.005);
}

void StoreAsFloat(double value, float& target)
{
    if (value > std::numeric_limits<float>::max())
    {
        return;
    }
    target = value < std::numeric_limits<float>::lowest() ? std::numeric_limits<float>::lowest()
                                                          : static_cast<float>(value);
}

bool DepthToWorld(const CMatrix4x4& cameraToWorld, double x, double y, float depth, float yMin, float yMax,
                  float zMin, float zMax, float out[3])
{
    const double scale = depth / std::sqrt(x * x + y * y + 1.0);
    const double P[3] = {x * scale, y * scale, scale};
    if (!(yMin < -P[1] && -P[1] < yMax && zMin < P[2] && P[2] < zMax))
    {
        return false;
    }
    double W[3];
    for (int r = 0; r < 3; ++r)
    {
        const double* row = &cameraToWorld[4 * static_cast<std::size_t>(r)];
        W[r] = row[0] * P[0] + row[1] * P[1] + row[2] * P[2] + row[3];
    }
    StoreAsFloat(W[1], out[0]);
    StoreAsFloat(-W[0], out[1]);
    StoreAsFloat(W[2], out[2]);
    return true;
}
} // namespace PointGeneratorKernels
