#pragma once

#include "dataprocessing/textureprocessing/GeometryTypes.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "shared/system/Error.h"

// Raised by SetGeometry and GetGeometry when a vector or matrix is missing.
ORVELLE_DECLARE_ERROR(CLaserPlaneError, CError);

// SetGeometry reads x, y and z of each vector (w is implied: 0 for directions, 1 for points) and 16
// doubles of each matrix; GetGeometry writes four doubles per vector. The home position is the
// pan-drive step at which the plane passes through the point where the camera's optical axis meets
// the turntable; a geometry that has none (a matrix that cannot be inverted, a plane that never
// reaches the point) gets home position 0 and a note on the debug output.
class ORVELLE_API CLaserPlane : public virtual CRefCounted, public ILaserPlane
{
public:
    CLaserPlane() = default;
    ~CLaserPlane() override = default;

    std::int32_t GetIndex() override;
    void SetIndex(std::int32_t index) override;
    void SetPandriveCount(std::int32_t stepsPerTurn) override;
    std::int32_t SetGeometry(const double* dirA, const double* dirAFalling, const double* dirB,
                             const double* dirBFalling, const double* point, const double* pointFalling,
                             const double* worldMatrix, const double* laserMatrix) override;
    void GetGeometry(double* dirA, double* dirAFalling, double* dirB, double* dirBFalling, double* point,
                     double* pointFalling) override;
    std::int32_t GetHomePosition() override;
    void SetHomePosition(std::int32_t position) override;

private:
    // Rising edge first, then falling.
    enum
    {
        eRising = 0,
        eFalling = 1,
    };

    std::int32_t m_index = 0;
    bool m_hasPandriveCount = false;
    std::int32_t m_pandriveCount = 0;
    std::int32_t m_homePosition = 0;
    CVector4 m_dirA[2] = {};
    CVector4 m_dirB[2] = {};
    CVector4 m_point[2] = {{0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 1.0}};
};
