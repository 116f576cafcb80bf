#pragma once

// A scanner made up for the tests: a camera with lens distortion, a world matrix and lasers whose
// planes are known exactly. It writes itself as a calibration record and hands out the calibration
// the real reader makes of it, and it answers the geometry the tests render and check against on
// its own, without the calibration's code.

#include "dataprocessing/textureprocessing/GeometryTypes.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "framework/ui_framework/RefPtr.h"

#include <Eigen/Dense>

#include <array>
#include <cstdint>
#include <vector>

namespace synthetic
{
using CRowMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

struct SSyntheticLaser
{
    // Pᵢ: with the world matrix G, Pᵢ·G carries the laser's frame into the camera frame; the laser's
    // y axis is the pan axis, the camera's −y axis.
    CRowMatrix matrix = CRowMatrix::Identity();
    // In the laser's frame: first plane direction, second plane direction, plane point.
    std::array<double, 9> plane = {};
};

class CSyntheticCalibration
{
public:
    // A 320 × 240 camera (focal length 400 pixels, mild radial and tangential distortion) 7 inches
    // above the turntable and looking straight down at it, and two lasers 3 inches to either side
    // of it whose sheets hold the camera's y axis and meet the optical axis at the working depth
    // when the pan angle is 0.
    static CSyntheticCalibration Standard();

    // Revision 7, laid out field by field; every other field holds a plausible value.
    std::vector<std::uint8_t> MakeRecord() const;
    // The record read by the calibration, written again with its own writer and read back into a
    // fresh calibration, maps computed: what a scan would load. Raises when any step fails.
    CRefPtr<CLaserCalibration> Load() const;

    // Where a camera-frame point is seen, lens distortion applied; false behind the camera.
    bool Project(const Eigen::Vector3d& point, double& u, double& v) const;
    // The ray (x, y, 1) of pixel (u, v): the distortion undone by iteration.
    Eigen::Vector3d PixelRay(double u, double v) const;
    // The light plane of a laser at a pan angle in the camera frame, (n, −d) with n·X = d: the laser
    // frame carried by Pᵢ·G and turned about the y axis as the point generator turns it.
    Eigen::Vector4d LaserPlane(std::int32_t laser, double angle) const;
    // The pan angle within ±0.5 rad at which the laser's plane passes through a camera-frame point.
    double AngleThrough(std::int32_t laser, const Eigen::Vector3d& point) const;

    std::int32_t m_width = 320;
    std::int32_t m_height = 240;
    std::int32_t m_pandriveCount = 36000;
    double m_focal[2] = {400.0, 400.0};
    double m_principal[2] = {160.0, 120.0};
    // k₁, k₂, p₁, p₂, k₃, k₄, p₃, p₄.
    double m_distortion[8] = {};
    double m_depth = 7.0;
    double m_minDepth = 5.0;
    double m_maxDepth = 9.0;
    CRowMatrix m_world = CRowMatrix::Identity();
    std::vector<SSyntheticLaser> m_lasers;
};
} // namespace synthetic
