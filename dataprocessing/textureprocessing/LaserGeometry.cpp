#include "dataprocessing/textureprocessing/LaserGeometry.h"

#include "shared/system/Error.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace lasergeometry
{
namespace
{
constexpr const char* kFile = "LaserGeometry";

using CRowMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

Eigen::Map<const CRowMatrix> AsEigen(const CMatrix4x4& m)
{
    return Eigen::Map<const CRowMatrix>(m.data());
}

Eigen::Map<const Eigen::Vector4d> AsEigen(const CVector4& v)
{
    return Eigen::Map<const Eigen::Vector4d>(v.data());
}

CVector4 FromEigen(const Eigen::Vector4d& v)
{
    return {v(0), v(1), v(2), v(3)};
}

constexpr double Degrees(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The camera centre O and the point Q on the ray of (x, y) at unit depth, both in the world frame.
void WorldRayPoints(const CMatrix4x4& worldMatrix, double x, double y, Eigen::Vector4d& origin,
                    Eigen::Vector4d& onRay)
{
    const CMatrix4x4 inverse = Inverse(worldMatrix, "world matrix");
    origin = AsEigen(inverse) * Eigen::Vector4d(0.0, 0.0, 0.0, 1.0);
    onRay = AsEigen(inverse) * Eigen::Vector4d(x, y, 1.0, 1.0);
}
} // namespace

bool Invert(const CMatrix4x4& m, CMatrix4x4& inverse)
{
    const CRowMatrix matrix = AsEigen(m);
    if (!matrix.allFinite())
    {
        return false;
    }
    // A full-pivoting LU tells a singular matrix apart by its rank rather than by a zero determinant,
    // which rounding rarely produces.
    const Eigen::FullPivLU<CRowMatrix> lu(matrix);
    if (!lu.isInvertible())
    {
        return false;
    }
    Eigen::Map<CRowMatrix>(inverse.data()) = lu.inverse();
    return true;
}

CMatrix4x4 Inverse(const CMatrix4x4& m, const char* what)
{
    CMatrix4x4 inverse;
    if (!Invert(m, inverse))
    {
        throw NewError(nullptr, kFile, __LINE__, "The %s cannot be inverted.", what);
    }
    return inverse;
}

CVector4 Multiply(const CMatrix4x4& m, const CVector4& v)
{
    return FromEigen(AsEigen(m) * AsEigen(v));
}

CMatrix4x4 Multiply(const CMatrix4x4& a, const CMatrix4x4& b)
{
    CMatrix4x4 result;
    Eigen::Map<CRowMatrix>(result.data()) = AsEigen(a) * AsEigen(b);
    return result;
}

CVector4 Normalized(const CVector4& v)
{
    const double length = AsEigen(v).norm();
    if (!(length > 10.0 * std::numeric_limits<double>::epsilon()))
    {
        return {0.0, 0.0, 0.0, 0.0};
    }
    return FromEigen(AsEigen(v) / length);
}

CVector4 CameraRay(double x, double y)
{
    return Normalized({x, y, 1.0, 0.0});
}

CVector4 WorldRay(const CMatrix4x4& worldMatrix, double x, double y)
{
    Eigen::Vector4d origin;
    Eigen::Vector4d onRay;
    WorldRayPoints(worldMatrix, x, y, origin, onRay);
    CVector4 direction = FromEigen(onRay - origin);
    direction[3] = 0.0;
    return Normalized(direction);
}

void BasePlanePoint(const CMatrix4x4& worldMatrix, double x, double y, double& X, double& Y)
{
    Eigen::Vector4d origin;
    Eigen::Vector4d onRay;
    WorldRayPoints(worldMatrix, x, y, origin, onRay);
    const Eigen::Vector4d direction = onRay - origin;
    const double s = -origin.z() / direction.z();
    X = origin.x() + s * direction.x();
    Y = origin.y() + s * direction.y();
}

double LaserAngle(const CVector4& dirB)
{
    return std::asin(Normalized(dirB)[0]);
}

double PanAngle(const CMatrix4x4& laserMatrix, const CMatrix4x4& worldMatrix, double x, double y,
                double distance)
{
    const Eigen::Vector3d ray(x, y, 1.0);
    const Eigen::Vector3d atDistance = ray * (distance / ray.norm());
    const CMatrix4x4 toLaser = Inverse(Multiply(laserMatrix, worldMatrix), "laser matrix");
    const Eigen::Vector4d inLaser =
        AsEigen(toLaser) * Eigen::Vector4d(atDistance.x(), atDistance.y(), atDistance.z(), 1.0);
    return std::asin(inLaser.x() / std::hypot(inLaser.x(), inLaser.z()));
}

double HomeAngle(const CVector4& dirBRising, const CVector4& dirBFalling, const CVector4& pointRising,
                 const CVector4& pointFalling, const CMatrix4x4& worldMatrix, const CMatrix4x4& laserMatrix)
{
    // A zero direction gives no plane, and no angle (Eigen's normalized() would leave it zero).
    const Eigen::Vector3d sum = ((AsEigen(dirBRising) + AsEigen(dirBFalling)) / 2.0).head<3>();
    const Eigen::Vector3d direction = sum / sum.norm();
    const Eigen::Vector3d point = ((AsEigen(pointRising) + AsEigen(pointFalling)) / 2.0).head<3>();

    // Where the optical axis meets the turntable plane: the camera-frame point (0, 0, t) whose world
    // point has z = 0. It goes into the laser's frame through L = laserMatrix · worldMatrix, the
    // laser-to-camera map of the point generator and the pan angle, so that the home position is the
    // pan angle at which their plane passes through that point.
    CMatrix4x4 worldInverse;
    CMatrix4x4 laserInverse;
    if (!Invert(worldMatrix, worldInverse) || !Invert(Multiply(laserMatrix, worldMatrix), laserInverse))
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const Eigen::Map<const CRowMatrix> toWorld(worldInverse.data());
    const Eigen::Vector4d axis = toWorld * Eigen::Vector4d(0.0, 0.0, 1.0, 0.0);
    const Eigen::Vector4d centre = toWorld * Eigen::Vector4d(0.0, 0.0, 0.0, 1.0);
    const CVector4 target = {0.0, 0.0, -centre.z() / axis.z(), 1.0};
    const CVector4 inLaser = Multiply(laserInverse, target);

    // Turned by the angle θ about the laser's y axis, the plane (its trace in the x-z plane runs along
    // (a, c) through (p, 0)) passes through (B, T): K cos θ − L sin θ = c p with K = cB − aT and
    // L = aB + cT. The root taken is the one the scanner's lasers reach.
    const double a = direction.x();
    const double c = direction.z();
    const double p = point.x();
    const double B = inLaser[0];
    const double T = inLaser[2];
    const double radius2 = B * B + T * T;
    const double C = (c * c + a * a) * radius2 - c * c * p * p;
    const double root = std::sqrt(C) - p * a;
    const double U = T * (root * a + p);
    return std::asin(-(U - root * c * B) / radius2);
}

bool AngleToSteps(double angle, std::int32_t stepsPerTurn, std::int32_t& steps)
{
    const double value = std::trunc(angle / (2.0 * std::numbers::pi) * stepsPerTurn);
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max()))
    {
        return false;
    }
    steps = static_cast<std::int32_t>(value);
    return true;
}

void ChooseLasers(const std::vector<double>& laserAngles, const std::vector<double>& farPanAngles,
                  double span, double& start, double& extent, std::uint8_t* flags)
{
    enum class EChoice
    {
        eNone,
        ePair,
        eAll,
    };
    const std::size_t n = std::min(laserAngles.size(), farPanAngles.size());
    const std::vector<double>& R = laserAngles;
    EChoice chosen = EChoice::eNone;

    // The start m is the pair's: raised to the lowest start, it stays raised for the all-lasers offer.
    auto offer = [&](double& m, double w, EChoice kind, std::size_t i)
    {
        if (!(m + w < Degrees(35.0)))
        {
            return;
        }
        if (chosen == EChoice::eNone && m < Degrees(-7.0))
        {
            m = Degrees(-7.0);
        }
        if (!(m >= Degrees(-7.0) && w < extent))
        {
            return;
        }
        if (kind == EChoice::ePair)
        {
            std::fill(flags, flags + n, std::uint8_t{0});
            flags[i - 1] = 1;
            flags[i] = 1;
        }
        else
        {
            // All lasers replace a pair only when they sweep clearly less.
            if (chosen == EChoice::ePair && !(extent > 1.2 * w))
            {
                return;
            }
            std::fill(flags, flags + n, std::uint8_t{1});
        }
        extent = w;
        start = m;
        chosen = kind;
    };

    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        double m = farPanAngles[i] - R[i] - Degrees(0.5);
        const double w = span + (R[i] - R[i - 1]) + Degrees(1.5);
        offer(m, w, EChoice::ePair, i);
        if (i + 2 < n && R[i + 1] - R[i] <= span)
        {
            const double D = std::max(R[i + 2] - R[i], R[i + 1] - R[i - 1]);
            const double w3 = std::max(0.0, span - D - (R[i + 1] - R[i])) + D + Degrees(3.5);
            offer(m, w3, EChoice::eAll, i);
        }
    }
}

double Correct3DExposure(double exposure, double scale, std::int32_t stamp, std::int32_t depthRange,
                         std::time_t now)
{
    // Calibrations made before this date carry a scale meant for the scanner's own exposure range.
    std::tm reference{};
    localtime_r(&now, &reference);
    reference.tm_year = 2006 - 1900;
    reference.tm_mon = 11;
    reference.tm_mday = 12;
    reference.tm_isdst = -1;
    const std::time_t referenceInstant = std::mktime(&reference);
    const bool old = stamp == 0 || stamp == -1 || static_cast<std::time_t>(stamp) < referenceInstant;

    double result = 0.0;
    if (old || std::fabs(scale - 1.0) < 1e-5)
    {
        result = scale * exposure;
    }
    else
    {
        // The user's range [A, B] maps linearly onto the scanner's [C, D].
        struct SRange
        {
            double A, B, C, D;
        };
        static const SRange kRanges[] = {
            {0.025, 0.025 * std::pow(1.1297, 19), 0.02, 3.4482758620689657},
            {0.06, 0.06 * std::pow(1.1297, 19), 0.05, 5.454545454545455},
        };
        if (depthRange != 0 && depthRange != 1)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Unkown depth range, cannot correct 3D exposure from UI range.");
        }
        const SRange& r = kRanges[depthRange];
        result = scale * (r.C + (exposure - r.A) / (r.B - r.A) * (r.D - r.C));
    }
    // A value that is not a number counts as no exposure.
    if (result > 1.0)
    {
        return 1.0;
    }
    return result > 0.0 ? result : 0.0;
}
} // namespace lasergeometry
