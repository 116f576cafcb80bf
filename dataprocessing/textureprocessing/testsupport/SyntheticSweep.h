#pragma once

// Raw sensor frames of a laser sweep over a known surface, as the scanner's camera delivers them:
// a Bayer mosaic (colour encoding 3, B G / G R) of 8-bit samples holding a background, the laser
// stripe on the red pixels with a Gaussian profile across it, and noise. The camera lies on its
// side: the raw image processor turns each frame by −90 degrees into the image the calibration
// describes, so a raw frame is calibration height wide and calibration width high.

#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"
#include "framework/scan_framework/common/RawImageData.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace synthetic
{
// The distance along a camera-frame ray (x, y, 1) scaled to unit length at which it meets the
// surface; 0 where it misses.
using CSurface = std::function<double(const Eigen::Vector3d& unitRay)>;

// The plane z = depth of the camera frame, facing the camera.
CSurface PlaneSurface(double depth);
// A sphere about a camera-frame centre, seen from outside.
CSurface SphereSurface(const Eigen::Vector3d& centre, double radius);
// A step across the stripes: the plane z = nearDepth where y < edgeY, z = farDepth beyond.
CSurface StepSurface(double nearDepth, double farDepth, double edgeY);

struct SSweepLook
{
    // Stripe peak above the background, in sample units, and its Gaussian σ in pixels across it.
    double peak = 180.0;
    double sigma = 1.6;
    // Background of the red, green and blue pixels, and the noise σ added to every sample.
    double background[3] = {20.0, 30.0, 15.0};
    double noise = 1.5;
    std::uint32_t seed = 1;
};

class CSyntheticSweep
{
public:
    static constexpr std::int32_t kColorEncoding = 3;
    static constexpr double kNoStripe = -1.0;

    CSyntheticSweep(const CSyntheticCalibration& scanner, CSurface surface, SSweepLook look = {});

    // The stripe's centre column in each row (distorted pixel coordinates) for a laser at a pan
    // angle, kNoStripe where the sheet misses the surface in that row.
    std::vector<double> StripeColumns(std::int32_t laser, double angle) const;
    // Where the stripe lies in the world: the camera-frame point seen at (column, row).
    Eigen::Vector3d SurfacePoint(double column, double row) const;
    // The mosaic samples of the raw frame, row after row: frame number `frame` (it seeds the noise)
    // exposed while the pan drive turns through `exposure` radians centred on `angle`.
    std::vector<std::uint8_t> RenderSamples(std::int32_t laser, double angle, std::uint32_t frame,
                                            double exposure = 0.0) const;
    // The frame as the camera hands it over: 8-bit samples, colour encoding 3, red colour id.
    CRefPtr<CRawImageData> RenderFrame(std::int32_t laser, double angle, std::uint32_t frame,
                                       double exposure = 0.0) const;
    // The same with the stripes of several lasers, all at the same pan angle, in one frame.
    std::vector<std::uint8_t> RenderSamples(const std::vector<std::int32_t>& lasers, double angle,
                                            std::uint32_t frame, double exposure = 0.0) const;
    CRefPtr<CRawImageData> RenderFrame(const std::vector<std::int32_t>& lasers, double angle,
                                       std::uint32_t frame, double exposure = 0.0) const;

private:
    // The sheet's signed distance at the surface point of (u, v); false where the ray misses.
    bool SheetDistance(const Eigen::Vector4d& sheet, double u, double v, double& distance) const;

    const CSyntheticCalibration& m_scanner;
    CSurface m_surface;
    SSweepLook m_look;
    // The surface point each pixel centre sees, w = 0 where its ray misses.
    std::vector<Eigen::Vector4d> m_points;
};
} // namespace synthetic
