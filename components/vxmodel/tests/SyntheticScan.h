#pragma once

// A scan made up for the tests: the depth grid that a scanner with a known calibration measures of a
// known surface, the records the scan engine hands a new scan with it, and the surface itself in model
// coordinates to check a mesh against.

#include "compat/com/HResult.h"
#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CScanParms.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"

#include <Eigen/Dense>

#include <cstdint>
#include <vector>

class IScan;

namespace synthetic
{
enum class ESurface
{
    // The turntable: z = 0.
    Plane,
    // The turntable with a raised block over x >= 0 whose top is kStepHeight above it.
    SteppedPlane,
    // A ball of radius kSphereRadius resting with its centre on the turntable's centre; the rays
    // that miss it give no sample.
    Sphere,
};

class CSyntheticScan
{
public:
    static constexpr double kStepHeight = 0.5;
    static constexpr double kSphereRadius = 1.5;

    // A width × height depth grid, one sample per camera pixel, seen by the synthetic camera made as
    // wide and high as the grid (same field of view and lens as the standard one).
    static CSyntheticScan Make(ESurface surface, std::int32_t width, std::int32_t height);

    // The depth-to-point conversion of a scan: cell (u, v) at `depth` along its viewing ray, carried
    // from the camera into model coordinates with the calibration's ray maps and world matrix.
    Eigen::Vector3d ModelPoint(std::int32_t u, std::int32_t v, double depth) const;
    // How far a model point lies from the surface (for the stepped plane, from the level its x is on).
    double SurfaceDistance(const Eigen::Vector3d& model) const;
    // The level of the stepped plane a model point lies on: 0 for the turntable, 1 for the block.
    static int Level(const Eigen::Vector3d& model);

    // The scan engine's filling of a new scan up to its processing: put_Width, put_Height, PutDepth,
    // PutCalibration, put_FilterParms. The first failing call's code.
    HRESULT Fill(IScan* scan) const;
    // The filling, then the processing: LoadTopology, Filter with the filter record, Write.
    HRESULT Process(IScan* scan) const;

    ESurface m_surface = ESurface::Plane;
    CSyntheticCalibration m_camera;
    CRefPtr<CLaserCalibration> m_calibration;
    std::vector<std::uint8_t> m_calibrationRecord;
    VXDepthParms m_depthParms{};
    VXFilterParms m_filterParms{};
    std::vector<VXUVDepth> m_samples;

private:
    // The depth along the unit viewing ray from the camera at which the ray meets the surface; 0 when
    // it misses.
    double Intersect(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction) const;

    Eigen::Matrix4d m_cameraToWorld = Eigen::Matrix4d::Identity();
};
} // namespace synthetic
