#include "components/vxmodel/tests/SyntheticScan.h"

#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/IScan.h"

#include <cmath>
#include <limits>

namespace synthetic
{
namespace
{
// How far off its level a point of the stepped plane may sit across from the step and still count
// as on it: the float rounding of a vertex a few inches from the origin.
constexpr double kSideTolerance = 1e-5;

// The model's axes are the world's turned a quarter about z: x is the world's y, y the world's -x.
Eigen::Vector3d WorldToModel(const Eigen::Vector3d& world)
{
    return {world.y(), -world.x(), world.z()};
}
} // namespace

CSyntheticScan CSyntheticScan::Make(ESurface surface, std::int32_t width, std::int32_t height)
{
    CSyntheticScan scan;
    scan.m_surface = surface;
    CSyntheticCalibration camera = CSyntheticCalibration::Standard();
    const double scale = static_cast<double>(width) / camera.m_width;
    camera.m_focal[0] *= scale;
    camera.m_focal[1] *= scale;
    camera.m_principal[0] = 0.5 * width;
    camera.m_principal[1] = 0.5 * height;
    camera.m_width = width;
    camera.m_height = height;
    scan.m_camera = camera;
    scan.m_calibration = camera.Load();
    scan.m_calibrationRecord.resize(static_cast<std::size_t>(scan.m_calibration->GetSerializedSize()));
    scan.m_calibration->WriteToBuffer(scan.m_calibrationRecord.data(),
                                      static_cast<std::int32_t>(scan.m_calibrationRecord.size()));
    const Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>> world(
        scan.m_calibration->GetWorldMatrix());
    scan.m_cameraToWorld = world.inverse();

    VXDepthParms& depth = scan.m_depthParms;
    depth.w = width;
    depth.h = height;
    depth.left = 0;
    depth.top = 0;
    depth.right = width;
    depth.bottom = height;
    depth.yMin = -100.0F;
    depth.yMax = 100.0F;
    depth.zMin = 0.0F;
    depth.zMax = 100.0F;
    depth.enable_red_only = 0;
    depth.uScale = 1;
    depth.vScale = 1;
    scan.m_filterParms = CScanParms().m_filter;
    // The grid's lateral extent at the working depth and its half angles of view, for the flare
    // filter; the laser beside the camera.
    VXFilterParms& filter = scan.m_filterParms;
    const double halfView = 0.5 * width / camera.m_focal[0];
    filter.curvflt_fx1 = static_cast<float>(-halfView * camera.m_depth);
    filter.curvflt_fx2 = static_cast<float>(halfView * camera.m_depth);
    filter.curvflt_fx3 = static_cast<float>(-std::atan(halfView));
    filter.curvflt_fx4 = static_cast<float>(std::atan(halfView));
    filter.curvflt_X = 3.0F;
    filter.curvflt_Z = static_cast<float>(camera.m_depth);
    filter.nominal_depth = static_cast<float>(camera.m_depth);
    // The triangle cull keeps what spans a few grid steps at the working depth and cuts what spans
    // the block's step.
    filter.cull_max_triangle_length = static_cast<float>(3.0 * camera.m_depth / camera.m_focal[0]);

    float* xMap = nullptr;
    float* yMap = nullptr;
    scan.m_calibration->GetXYMaps(xMap, yMap);
    const Eigen::Vector3d origin =
        WorldToModel((scan.m_cameraToWorld * Eigen::Vector4d(0, 0, 0, 1)).head<3>());
    const Eigen::Matrix3d turn = scan.m_cameraToWorld.topLeftCorner<3, 3>();
    scan.m_samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t v = 0; v < height; ++v)
    {
        for (std::int32_t u = 0; u < width; ++u)
        {
            const std::size_t index = static_cast<std::size_t>(v) * static_cast<std::size_t>(width) + u;
            const Eigen::Vector3d ray = Eigen::Vector3d(xMap[index], yMap[index], 1.0).normalized();
            const double distance = scan.Intersect(origin, WorldToModel(turn * ray));
            if (distance > 0.0)
            {
                scan.m_samples.push_back({u, v, static_cast<float>(distance)});
            }
        }
    }
    return scan;
}

Eigen::Vector3d CSyntheticScan::ModelPoint(std::int32_t u, std::int32_t v, double depth) const
{
    float* xMap = nullptr;
    float* yMap = nullptr;
    m_calibration->GetXYMaps(xMap, yMap);
    const std::size_t index = static_cast<std::size_t>(v) * static_cast<std::size_t>(m_camera.m_width) + u;
    const Eigen::Vector3d ray(xMap[index], yMap[index], 1.0);
    const Eigen::Vector3d camera = ray * depth / ray.norm();
    return WorldToModel((m_cameraToWorld * camera.homogeneous()).head<3>());
}

HRESULT CSyntheticScan::Fill(IScan* scan) const
{
    // The interface takes the records by non-const pointer; copies keep this scan as it was made.
    std::vector<VXUVDepth> samples = m_samples;
    VXDepthParms depth = m_depthParms;
    std::vector<std::uint8_t> calibration = m_calibrationRecord;
    VXFilterParms filter = m_filterParms;
    HRESULT hr = scan->put_Width(m_camera.m_width);
    hr = SUCCEEDED(hr) ? scan->put_Height(m_camera.m_height) : hr;
    hr = SUCCEEDED(hr) ? scan->PutDepth(static_cast<LONG>(samples.size()), samples.data(), &depth) : hr;
    hr = SUCCEEDED(hr) ? scan->PutCalibration({static_cast<LONG>(calibration.size()), calibration.data()})
                       : hr;
    return SUCCEEDED(hr) ? scan->put_FilterParms(&filter) : hr;
}

HRESULT CSyntheticScan::Process(IScan* scan) const
{
    VXFilterParms filter = m_filterParms;
    HRESULT hr = Fill(scan);
    hr = SUCCEEDED(hr) ? scan->LoadTopology(0) : hr;
    hr = SUCCEEDED(hr) ? scan->Filter(&filter) : hr;
    return SUCCEEDED(hr) ? scan->Write() : hr;
}

int CSyntheticScan::Level(const Eigen::Vector3d& model)
{
    return model.z() > 0.5 * kStepHeight ? 1 : 0;
}

double CSyntheticScan::SurfaceDistance(const Eigen::Vector3d& model) const
{
    switch (m_surface)
    {
    case ESurface::Plane:
        return std::abs(model.z());
    case ESurface::SteppedPlane:
    {
        const bool onBlock = Level(model) == 1;
        if (onBlock ? model.x() < -kSideTolerance : model.x() > kSideTolerance)
        {
            return std::numeric_limits<double>::infinity();
        }
        return std::abs(model.z() - (onBlock ? kStepHeight : 0.0));
    }
    case ESurface::Sphere:
        return std::abs(model.norm() - kSphereRadius);
    }
    return std::numeric_limits<double>::infinity();
}

double CSyntheticScan::Intersect(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction) const
{
    const auto toLevel = [&](double z)
    { return direction.z() < 0.0 ? (z - origin.z()) / direction.z() : 0.0; };
    switch (m_surface)
    {
    case ESurface::Plane:
        return toLevel(0.0);
    case ESurface::SteppedPlane:
    {
        const double top = toLevel(kStepHeight);
        if (top > 0.0 && (origin + top * direction).x() >= 0.0)
        {
            return top;
        }
        const double table = toLevel(0.0);
        // A ray that passes the block's top on the table's side and meets the table under the block
        // hits the block's wall, which the tests leave without samples.
        return table > 0.0 && (origin + table * direction).x() < 0.0 ? table : 0.0;
    }
    case ESurface::Sphere:
    {
        const double b = origin.dot(direction);
        const double c = origin.squaredNorm() - kSphereRadius * kSphereRadius;
        const double discriminant = b * b - c;
        if (discriminant <= 0.0)
        {
            return 0.0;
        }
        const double nearer = -b - std::sqrt(discriminant);
        return nearer > 0.0 ? nearer : 0.0;
    }
    }
    return 0.0;
}
} // namespace synthetic
