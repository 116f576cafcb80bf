#pragma once

// The geometry behind the laser planes and the calibration's queries, free of any calibration state
// so that it can be checked against constructed scenes. Matrices that must be inverted and cannot be
// raise a CError naming the matrix.

#include "dataprocessing/textureprocessing/GeometryTypes.h"

#include <cstdint>
#include <ctime>
#include <vector>

namespace lasergeometry
{
// False, with inverse untouched, when m is singular or not finite.
bool Invert(const CMatrix4x4& m, CMatrix4x4& inverse);
// The inverse of m; raises "The <what> cannot be inverted." when m is singular or not finite.
CMatrix4x4 Inverse(const CMatrix4x4& m, const char* what);
CVector4 Multiply(const CMatrix4x4& m, const CVector4& v);
CMatrix4x4 Multiply(const CMatrix4x4& a, const CMatrix4x4& b);

// v divided by its length (all four components); (0, 0, 0, 0) when the length is at most 10 · 2⁻⁵².
CVector4 Normalized(const CVector4& v);

// The viewing ray of normalised image coordinates (x, y) in the camera frame, unit length, w = 0.
CVector4 CameraRay(double x, double y);
// The same ray in the world frame, for the world matrix G (camera point = G · world point).
CVector4 WorldRay(const CMatrix4x4& worldMatrix, double x, double y);
// Where that ray meets the turntable plane z = 0 of the world frame: (X, Y). Infinite or undefined
// for a ray parallel to the plane.
void BasePlanePoint(const CMatrix4x4& worldMatrix, double x, double y, double& X, double& Y);

// The angle (radians) of a laser whose rising-edge second direction is dirB: asin of the x component
// of the unit direction.
double LaserAngle(const CVector4& dirB);
// The angle about the y axis of the laser's frame of the camera-frame point at the given distance
// from the camera centre along the ray of (x, y); L = laserMatrix · worldMatrix maps laser-frame
// points to camera-frame points.
double PanAngle(const CMatrix4x4& laserMatrix, const CMatrix4x4& worldMatrix, double x, double y,
                double distance);

// The angle (radians) by which the laser turns from its zero to reach the point where the camera's
// optical axis meets the turntable, with L = laserMatrix · worldMatrix mapping laser-frame points to
// camera-frame points as in PanAngle. Not finite when a matrix cannot be inverted or the plane never
// reaches that point.
double HomeAngle(const CVector4& dirBRising, const CVector4& dirBFalling, const CVector4& pointRising,
                 const CVector4& pointFalling, const CMatrix4x4& worldMatrix, const CMatrix4x4& laserMatrix);
// angle / 2π · stepsPerTurn, truncated toward zero; false when that is not a finite int32.
bool AngleToSteps(double angle, std::int32_t stepsPerTurn, std::int32_t& steps);

// The lasers whose sweep covers a region with the smallest pan extent. laserAngles holds every
// laser's angle R(i); farPanAngles(i) the pan angle of laser i at the region's far corner (only the
// entries 1 … n − 2 are read); span the pan angle of laser 0 across the region. Leaves start, extent
// and flags (n entries) as they are when no choice fits.
void ChooseLasers(const std::vector<double>& laserAngles, const std::vector<double>& farPanAngles,
                  double span, double& start, double& extent, std::uint8_t* flags);

// The scanner's exposure for the user's 3D exposure: scaled, and for calibrations stamped after the
// reference date mapped from the user's range of the depth range onto the scanner's, clamped to
// [0, 1]. now decides the time of day of the reference instant. Raises for an unknown depth range.
double Correct3DExposure(double exposure, double scale, std::int32_t stamp, std::int32_t depthRange,
                         std::time_t now);
} // namespace lasergeometry
