#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"

#include "shared/system/Error.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace synthetic
{
namespace
{
constexpr const char* kFile = "SyntheticCalibration";
constexpr std::int32_t kRevision = 7;
constexpr std::size_t kGeometry = 180;
constexpr std::size_t kLasers = 368;
constexpr std::size_t kLaserEntry = 200;
constexpr std::size_t kRecordWithoutLasers = 1204;
// The iterations that bring the undone distortion below 1e-12 pixels for this camera's mild lens.
constexpr int kUndistortIterations = 40;

class CRecordBytes
{
public:
    explicit CRecordBytes(std::size_t size) : m_bytes(size, 0) {}

    template <class T> void Put(std::size_t offset, T value)
    {
        using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
        const U raw = std::bit_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
        {
            m_bytes[offset + i] = static_cast<std::uint8_t>(raw >> (8 * i));
        }
    }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

CRowMatrix Pose(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& translation)
{
    CRowMatrix m = CRowMatrix::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// Normalised coordinates to distorted ones: the lens model the calibration undoes.
Eigen::Vector2d Distort(const double* k, double x, double y)
{
    const double r2 = x * x + y * y;
    const double r4 = r2 * r2;
    const double radial = 1.0 + k[0] * r2 + k[1] * r4 + k[4] * r4 * r2 + k[5] * r4 * r4;
    const double dx = 2.0 * k[2] * x * y + k[3] * (r2 + 2.0 * x * x) +
                      (2.0 * k[6] * x * y + k[7] * (r2 + 2.0 * x * x)) * r2;
    const double dy = k[2] * (r2 + 2.0 * y * y) + 2.0 * k[3] * x * y +
                      (k[6] * (r2 + 2.0 * y * y) + 2.0 * k[7] * x * y) * r2;
    return {x * radial + dx, y * radial + dy};
}
} // namespace

CSyntheticCalibration CSyntheticCalibration::Standard()
{
    CSyntheticCalibration c;
    const double lens[8] = {-0.08, 0.02, 0.0005, -0.0003, 0.0, 0.0, 0.0, 0.0};
    std::memcpy(c.m_distortion, lens, sizeof(lens));
    // The camera 7 inches above the turntable's centre, its optical axis straight down.
    const CRowMatrix cameraToWorld = Pose(Eigen::Vector3d::UnitX(), M_PI, Eigen::Vector3d(0.0, 0.0, 7.0));
    c.m_world = cameraToWorld.inverse();
    // Laser to camera: the laser's y axis is the pan axis, which the point generator's turn R(θ)
    // makes the camera's y axis; turning by θ about it turns by −θ about the camera's y axis.
    const CRowMatrix toCamera = Pose(Eigen::Vector3d::UnitZ(), M_PI, Eigen::Vector3d::Zero());
    for (const double side : {-3.0, 3.0})
    {
        SSyntheticLaser laser;
        laser.matrix = toCamera * cameraToWorld;
        // The sheet through the camera's y direction, (side, 0, 0) and the optical axis at the
        // working depth; in the laser's frame x is the camera's −x.
        const Eigen::Vector3d along = Eigen::Vector3d(side, 0.0, c.m_depth).normalized();
        laser.plane = {0.0, 1.0, 0.0, along.x(), 0.0, along.z(), -side, 0.0, 0.0};
        c.m_lasers.push_back(laser);
    }
    return c;
}

std::vector<std::uint8_t> CSyntheticCalibration::MakeRecord() const
{
    const std::size_t n = m_lasers.size();
    CRecordBytes r(kRecordWithoutLasers + kLaserEntry * n);
    r.Put<std::int32_t>(0, kRevision);
    const std::string serial = "SY00042";
    for (std::size_t i = 0; i < serial.size(); ++i)
    {
        r.Put<std::uint8_t>(4 + 21 + i, static_cast<std::uint8_t>(serial[i]));
    }
    const std::size_t g = kGeometry;
    r.Put<std::int32_t>(g, m_height);
    r.Put<std::int32_t>(g + 4, m_width);
    r.Put<std::int32_t>(g + 8, static_cast<std::int32_t>(n));
    r.Put<std::int32_t>(g + 12, 0);
    r.Put<double>(g + 16, m_depth);
    r.Put<double>(g + 24, 0.004);
    r.Put<std::int32_t>(g + 32, 400);
    r.Put<std::int32_t>(g + 36, 0);
    r.Put<double>(g + 40, m_minDepth);
    r.Put<double>(g + 48, m_maxDepth);
    r.Put<std::int32_t>(g + 56, 0);
    for (int k = 0; k < 16; ++k)
    {
        r.Put<double>(g + 60 + 8 * static_cast<std::size_t>(k), m_world(k / 4, k % 4));
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t e = kLasers + kLaserEntry * i;
        for (int k = 0; k < 16; ++k)
        {
            r.Put<double>(e + 8 * static_cast<std::size_t>(k), m_lasers[i].matrix(k / 4, k % 4));
        }
        for (std::size_t k = 0; k < 9; ++k)
        {
            r.Put<double>(e + 128 + 8 * k, m_lasers[i].plane[k]);
        }
    }
    const std::size_t x = kLasers + kLaserEntry * n;
    r.Put<double>(x, 1.0);
    r.Put<double>(x + 8, m_focal[0]);
    r.Put<double>(x + 16, m_focal[1]);
    r.Put<double>(x + 24, m_principal[0]);
    r.Put<double>(x + 32, m_principal[1]);
    for (std::size_t k = 0; k < 8; ++k)
    {
        r.Put<double>(x + 40 + 8 * k, m_distortion[k]);
    }
    r.Put<double>(x + 104, 0.0); // skew
    r.Put<float>(x + 112, 1.0F); // 3D exposure scale
    r.Put<std::int32_t>(x + 272, 0);
    r.Put<std::int32_t>(x + 517, 8);
    return r.Bytes();
}

CRefPtr<CLaserCalibration> CSyntheticCalibration::Load() const
{
    std::vector<std::uint8_t> record = MakeRecord();
    CRefPtr<CLaserCalibration> first(new CLaserCalibration());
    first->SetPandriveCount(m_pandriveCount);
    if (!first->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size())))
    {
        throw NewError(nullptr, kFile, __LINE__, "The calibration does not read the synthetic record.");
    }
    std::vector<std::uint8_t> written(static_cast<std::size_t>(first->GetSerializedSize()));
    if (written.size() != record.size() ||
        !first->WriteToBuffer(written.data(), static_cast<std::int32_t>(written.size())))
    {
        throw NewError(nullptr, kFile, __LINE__, "The calibration does not write the synthetic record back.");
    }
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(m_pandriveCount);
    if (!calibration->ReadFromBuffer(written.data(), static_cast<std::int32_t>(written.size())) ||
        !calibration->ComputeXYMaps())
    {
        throw NewError(nullptr, kFile, __LINE__, "The calibration does not read its own record back.");
    }
    return calibration;
}

bool CSyntheticCalibration::Project(const Eigen::Vector3d& point, double& u, double& v) const
{
    if (point.z() <= 0.0)
    {
        return false;
    }
    const Eigen::Vector2d d = Distort(m_distortion, point.x() / point.z(), point.y() / point.z());
    u = m_focal[0] * d.x() + m_principal[0];
    v = m_focal[1] * d.y() + m_principal[1];
    return true;
}

Eigen::Vector3d CSyntheticCalibration::PixelRay(double u, double v) const
{
    const Eigen::Vector2d target((u - m_principal[0]) / m_focal[0], (v - m_principal[1]) / m_focal[1]);
    Eigen::Vector2d p = target;
    for (int i = 0; i < kUndistortIterations; ++i)
    {
        p += target - Distort(m_distortion, p.x(), p.y());
    }
    return {p.x(), p.y(), 1.0};
}

Eigen::Vector4d CSyntheticCalibration::LaserPlane(std::int32_t laser, double angle) const
{
    const SSyntheticLaser& l = m_lasers.at(static_cast<std::size_t>(laser));
    const CRowMatrix turn = Pose(Eigen::Vector3d::UnitY(), -angle, Eigen::Vector3d::Zero());
    const CRowMatrix toCamera = turn * l.matrix * m_world;
    const Eigen::Vector3d a(l.plane[0], l.plane[1], l.plane[2]);
    const Eigen::Vector3d b(l.plane[3], l.plane[4], l.plane[5]);
    const Eigen::Vector3d normal = (toCamera.topLeftCorner<3, 3>() * a.cross(b)).normalized();
    const Eigen::Vector3d point =
        toCamera.topLeftCorner<3, 3>() * Eigen::Vector3d(l.plane[6], l.plane[7], l.plane[8]) +
        toCamera.topRightCorner<3, 1>();
    return {normal.x(), normal.y(), normal.z(), -normal.dot(point)};
}

double CSyntheticCalibration::AngleThrough(std::int32_t laser, const Eigen::Vector3d& point) const
{
    const auto side = [&](double angle) { return LaserPlane(laser, angle).dot(point.homogeneous()); };
    double low = -0.5;
    double high = 0.5;
    const bool lowNegative = side(low) < 0.0;
    for (int i = 0; i < 60; ++i)
    {
        const double middle = 0.5 * (low + high);
        ((side(middle) < 0.0) == lowNegative ? low : high) = middle;
    }
    return 0.5 * (low + high);
}
} // namespace synthetic
