#include "dataprocessing/textureprocessing/LaserPlane.h"

#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/LaserGeometry.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>

namespace
{
constexpr const char* kFile = "LaserPlane";

CVector4 ReadVector(const double* xyz, double w)
{
    VALIDATE_POINTER_VX_v2(xyz, 0);
    return {xyz[0], xyz[1], xyz[2], w};
}

CMatrix4x4 ReadMatrix(const double* elements)
{
    VALIDATE_POINTER_VX_v2(elements, 0);
    CMatrix4x4 matrix;
    std::copy_n(elements, matrix.size(), matrix.begin());
    return matrix;
}
} // namespace

CRefPtr<ILaserPlane> CreateLaserPlane()
{
    return CRefPtr<ILaserPlane>(new CLaserPlane());
}

std::int32_t CLaserPlane::GetIndex()
{
    return m_index;
}

void CLaserPlane::SetIndex(std::int32_t index)
{
    m_index = index;
}

void CLaserPlane::SetPandriveCount(std::int32_t stepsPerTurn)
{
    m_pandriveCount = stepsPerTurn;
    m_hasPandriveCount = true;
}

std::int32_t CLaserPlane::SetGeometry(const double* dirA, const double* dirAFalling, const double* dirB,
                                      const double* dirBFalling, const double* point,
                                      const double* pointFalling, const double* worldMatrix,
                                      const double* laserMatrix)
{
    // Everything is read before anything is stored: an argument may point into this plane's own
    // vectors, and a missing one leaves the plane as it was.
    CVector4 vectors[6];
    CMatrix4x4 world;
    CMatrix4x4 laser;
    try
    {
        const double* sources[6] = {dirA, dirAFalling, dirB, dirBFalling, point, pointFalling};
        for (int k = 0; k < 6; ++k)
        {
            vectors[k] = ReadVector(sources[k], k < 4 ? 0.0 : 1.0);
        }
        world = ReadMatrix(worldMatrix);
        laser = ReadMatrix(laserMatrix);
    }
    catch (...)
    {
        throw WrapCurrentError<CLaserPlaneError>(kFile, __LINE__,
                                                 "Unable to set the laser plane's geometry.");
    }
    m_dirA[eRising] = vectors[0];
    m_dirA[eFalling] = vectors[1];
    m_dirB[eRising] = vectors[2];
    m_dirB[eFalling] = vectors[3];
    m_point[eRising] = vectors[4];
    m_point[eFalling] = vectors[5];

    // A geometry without a home position (a matrix that cannot be inverted, a plane that never
    // reaches the point) still reads, so that the calibration's other data stay usable; home 0 keeps
    // the laser identification's arithmetic defined.
    const double angle = lasergeometry::HomeAngle(m_dirB[eRising], m_dirB[eFalling], m_point[eRising],
                                                  m_point[eFalling], world, laser);
    std::int32_t home = 0;
    if (!lasergeometry::AngleToSteps(angle, m_pandriveCount, home))
    {
        home = 0;
        if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
        {
            debugOutput->RecordComment("CLaserPlane::SetGeometry",
                                       "The laser plane never reaches the point the camera looks at on the "
                                       "turntable; its home position is set to 0.");
        }
    }
    m_homePosition = home;
    return m_homePosition;
}

void CLaserPlane::GetGeometry(double* dirA, double* dirAFalling, double* dirB, double* dirBFalling,
                              double* point, double* pointFalling)
{
    double* targets[6] = {dirA, dirAFalling, dirB, dirBFalling, point, pointFalling};
    const CVector4* sources[6] = {&m_dirA[eRising],  &m_dirA[eFalling], &m_dirB[eRising],
                                  &m_dirB[eFalling], &m_point[eRising], &m_point[eFalling]};
    try
    {
        // All or nothing.
        for (double* target : targets)
        {
            VALIDATE_POINTER_VX_v2(target, 1);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CLaserPlaneError>(kFile, __LINE__,
                                                 "Unable to get the laser plane's geometry.");
    }
    for (int k = 0; k < 6; ++k)
    {
        std::copy(sources[k]->begin(), sources[k]->end(), targets[k]);
    }
}

std::int32_t CLaserPlane::GetHomePosition()
{
    return m_homePosition;
}

void CLaserPlane::SetHomePosition(std::int32_t position)
{
    m_homePosition = position;
}
