#pragma once

// A scanner scene built from poses, for checking the laser geometry against what the scene was made
// to contain: a camera above the turntable looking down at a tilt, and lasers turned about their own
// y axis.

#include "dataprocessing/textureprocessing/GeometryTypes.h"

#include <Eigen/Dense>

#include <cmath>

namespace lasertest
{
using CRowMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

inline CMatrix4x4 MatrixArray(const CRowMatrix& m)
{
    CMatrix4x4 result;
    Eigen::Map<CRowMatrix>(result.data()) = m;
    return result;
}

inline CRowMatrix ToEigen(const CMatrix4x4& m)
{
    return Eigen::Map<const CRowMatrix>(m.data());
}

inline CVector4 VectorArray(const Eigen::Vector4d& v)
{
    return {v(0), v(1), v(2), v(3)};
}

// A rigid motion: rotation by angle about axis, then translation.
inline CRowMatrix Pose(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& translation)
{
    CRowMatrix m = CRowMatrix::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// The camera centred at (3, −2, 12) in the world, its optical axis down and tilted by 0.2 rad about
// the world x axis: the camera-to-world pose G⁻¹.
inline CRowMatrix CameraToWorld()
{
    return Pose(Eigen::Vector3d::UnitX(), M_PI + 0.2, Eigen::Vector3d(3.0, -2.0, 12.0));
}

// The world matrix G: camera point = G · world point.
inline CMatrix4x4 WorldMatrix()
{
    return MatrixArray(CameraToWorld().inverse());
}

// Where the camera's optical axis meets the turntable plane z = 0 (world frame).
inline Eigen::Vector4d AxisOnTurntable()
{
    const CRowMatrix toWorld = CameraToWorld();
    const Eigen::Vector4d centre = toWorld * Eigen::Vector4d(0.0, 0.0, 0.0, 1.0);
    const Eigen::Vector4d axis = toWorld * Eigen::Vector4d(0.0, 0.0, 1.0, 0.0);
    return centre - centre.z() / axis.z() * axis;
}

// Rotation about the laser's y axis as the home position counts it: x' = x cos θ + z sin θ,
// z' = −x sin θ + z cos θ.
inline Eigen::Vector2d TurnAboutY(double x, double z, double angle)
{
    return {x * std::cos(angle) + z * std::sin(angle), -x * std::sin(angle) + z * std::cos(angle)};
}

// One laser whose light plane, in its own frame, holds the y axis direction and the second direction
// (cos 100°, 0, sin 100°) through (1.5, ·, 0). Turned by homeAngle, the plane passes through the point
// the camera's optical axis meets on the turntable; laserMatrix is the calibration's Pᵢ, which with
// the world matrix G carries the laser's frame into the camera frame as Pᵢ · G.
struct SLaser
{
    CVector4 dirA;
    CVector4 dirB;
    CVector4 point;
    CMatrix4x4 laserMatrix;
};

constexpr double kHomeDirection = 100.0 * M_PI / 180.0;
constexpr double kHomeOffset = 1.5;

// The laser's pose in the world for homeAngle: any rigid pose that carries the laser-frame point of
// the turned plane onto the point the optical axis meets on the turntable will do.
inline CRowMatrix LaserToWorld(double homeAngle)
{
    const double along = 8.0;
    const Eigen::Vector2d target = TurnAboutY(kHomeOffset + along * std::cos(kHomeDirection),
                                              along * std::sin(kHomeDirection), homeAngle);
    const Eigen::Vector3d inLaser(target.x(), 0.7, target.y());
    const Eigen::Matrix3d rotation =
        Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.2, 0.3, 1.0).normalized()).toRotationMatrix();
    const Eigen::Vector3d world = AxisOnTurntable().head<3>();
    CRowMatrix laser = CRowMatrix::Identity();
    laser.topLeftCorner<3, 3>() = rotation;
    laser.topRightCorner<3, 1>() = world - rotation * inLaser;
    return laser;
}

inline SLaser LaserAtHome(double homeAngle)
{
    // Pᵢ · G = G · (laser to world), the laser's frame carried into the camera frame.
    const CRowMatrix world = CameraToWorld().inverse();
    const CRowMatrix laserMatrix = world * LaserToWorld(homeAngle) * CameraToWorld();
    return {{0.0, 1.0, 0.0, 0.0},
            {std::cos(kHomeDirection), 0.0, std::sin(kHomeDirection), 0.0},
            {kHomeOffset, -0.25, 0.0, 1.0},
            MatrixArray(laserMatrix)};
}
} // namespace lasertest
