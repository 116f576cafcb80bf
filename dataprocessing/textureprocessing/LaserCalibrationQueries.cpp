// The laser calibration's planning queries for the scan engine: pixel rays, where they meet the
// turntable, laser and pan angles, pan ranges, the choice of lasers and the 3D exposure correction.

#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/LaserGeometry.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>

namespace
{
constexpr const char* kFile = "LaserCalibrationQueries";
// The mode-table entry whose stamp dates the calibration.
constexpr int kCalibrationDateEntry = 3;

void WriteVector(const CVector4& vector, double* out)
{
    VALIDATE_POINTER_VX_v2(out, 1);
    std::copy(vector.begin(), vector.end(), out);
}

// The depths and columns of a region in ascending order.
struct SRegion
{
    double nearDepth;
    double farDepth;
    std::uint32_t nearColumn;
    std::uint32_t farColumn;
};

SRegion Region(double depthA, double depthB, std::uint32_t columnA, std::uint32_t columnB)
{
    return {std::min(depthA, depthB), std::max(depthA, depthB), std::min(columnA, columnB),
            std::max(columnA, columnB)};
}
} // namespace

void CLaserCalibration::PixelToBasePlane(double u, double v, double& worldX, double& worldY)
{
    double x = 0.0;
    double y = 0.0;
    PixelToNormalized(u, v, x, y);
    lasergeometry::BasePlanePoint(m_worldMatrix, x, y, worldX, worldY);
}

double* CLaserCalibration::PixelToCameraRay(double* ray, double u, double v)
{
    double x = 0.0;
    double y = 0.0;
    PixelToNormalized(u, v, x, y);
    WriteVector(lasergeometry::CameraRay(x, y), ray);
    return ray;
}

double* CLaserCalibration::PixelToWorldRay(double* ray, double u, double v)
{
    double x = 0.0;
    double y = 0.0;
    PixelToNormalized(u, v, x, y);
    WriteVector(lasergeometry::WorldRay(m_worldMatrix, x, y), ray);
    return ray;
}

double CLaserCalibration::GetPanAngle(std::int32_t laser, double distance, std::uint32_t column)
{
    // The layout refuses a laser it does not hold; the matrices come from the same record.
    CRefPtr<ILaserPlane> plane;
    GetLaserPlane(plane, laser);
    if (!plane)
    {
        throw NewError<CLaserCalibrationError>(nullptr, kFile, __LINE__,
                                               "Empty layout in calibration object");
    }
    if (laser < 0 || static_cast<std::size_t>(laser) >= m_laserMatrices.size())
    {
        throw NewError(nullptr, kFile, __LINE__, "No laser matrix for laser %d of %zu.", laser,
                       m_laserMatrices.size());
    }
    double x = 0.0;
    double y = 0.0;
    PixelToNormalized(static_cast<double>(column), static_cast<double>(m_height / 2), x, y);
    return lasergeometry::PanAngle(m_laserMatrices[static_cast<std::size_t>(laser)], m_worldMatrix, x, y,
                                   distance);
}

double CLaserCalibration::GetLaserAngle(std::int32_t laser)
{
    CRefPtr<ILaserPlane> plane;
    GetLaserPlane(plane, laser);
    if (!plane)
    {
        throw NewError<CLaserCalibrationError>(nullptr, kFile, __LINE__,
                                               "Empty layout in calibration object");
    }
    CVector4 vectors[6];
    plane->GetGeometry(vectors[0].data(), vectors[1].data(), vectors[2].data(), vectors[3].data(),
                       vectors[4].data(), vectors[5].data());
    // The rising edge's second direction.
    return lasergeometry::LaserAngle(vectors[2]);
}

void CLaserCalibration::GetPanRange(std::int32_t laser, double depthA, double depthB, std::uint32_t columnA,
                                    std::uint32_t columnB, double& start, double& extent)
{
    const SRegion region = Region(depthA, depthB, columnA, columnB);
    const double nearAngle = GetPanAngle(laser, region.nearDepth, region.nearColumn);
    const double farAngle = GetPanAngle(laser, region.farDepth, region.farColumn);
    extent = std::fabs(nearAngle - farAngle);
    start = farAngle - GetLaserAngle(laser);
}

void CLaserCalibration::ChooseLaserPair(double depthA, double depthB, std::uint32_t columnA,
                                        std::uint32_t columnB, double& start, double& extent,
                                        std::uint8_t* flags)
{
    ComputeXYMaps();
    const SRegion region = Region(depthA, depthB, columnA, columnB);
    extent = std::numbers::pi;
    start = 0.0;
    const double span = GetPanAngle(0, region.nearDepth, region.nearColumn) -
                        GetPanAngle(0, region.farDepth, region.farColumn);

    const std::int32_t count = GetLaserCount();
    if (count < 3)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(flags, 1);
    std::vector<double> laserAngles(static_cast<std::size_t>(count));
    std::vector<double> farPanAngles(static_cast<std::size_t>(count), 0.0);
    for (std::int32_t i = 0; i < count; ++i)
    {
        laserAngles[static_cast<std::size_t>(i)] = GetLaserAngle(i);
    }
    // Only the lasers that can open a pair are asked for their pan angle.
    for (std::int32_t i = 1; i + 1 < count; ++i)
    {
        farPanAngles[static_cast<std::size_t>(i)] = GetPanAngle(i, region.farDepth, region.farColumn);
    }
    lasergeometry::ChooseLasers(laserAngles, farPanAngles, span, start, extent, flags);
}

void CLaserCalibration::Correct3DExposure(double& exposure)
{
    try
    {
        exposure =
            lasergeometry::Correct3DExposure(exposure, m_exposure3DScale, m_modeStamps[kCalibrationDateEntry],
                                             m_depthRange, std::time(nullptr));
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__, "Error scaling/correcting 3D exposure in ReveRovIvazava.",
                               EComText::Append, EUnknownText::Short);
    }
}
