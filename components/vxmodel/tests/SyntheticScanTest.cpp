// The made-up scans the end-to-end tests run through the store: every sample, converted to a point the
// way a scan converts its depth, lies on the surface it was made of, and is seen by the made-up camera
// at the sample's own pixel.

#include "components/vxmodel/tests/SyntheticScan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace
{
using synthetic::CSyntheticScan;
using synthetic::ESurface;

struct SSurfaceCase
{
    const char* name;
    ESurface surface;
    // The share of the grid's cells that must hold a sample.
    double minCovered;
    double maxCovered;
};

const SSurfaceCase kSurfaces[] = {
    {"Plane", ESurface::Plane, 1.0, 1.0},
    {"SteppedPlane", ESurface::SteppedPlane, 0.9, 1.0},
    {"Sphere", ESurface::Sphere, 0.2, 0.8},
};

class SyntheticScanTest : public testing::TestWithParam<SSurfaceCase>
{
};

TEST_P(SyntheticScanTest, EverySampleConvertsToAPointOnTheSurfaceSeenAtItsPixel)
{
    const CSyntheticScan scan = CSyntheticScan::Make(GetParam().surface, 64, 48);
    const double cells = 64.0 * 48.0;
    EXPECT_GE(static_cast<double>(scan.m_samples.size()), GetParam().minCovered * cells);
    EXPECT_LE(static_cast<double>(scan.m_samples.size()), GetParam().maxCovered * cells);

    // Back from the model into the camera, independently of the calibration's ray maps.
    const synthetic::CSyntheticCalibration& camera = scan.m_camera;
    const Eigen::Matrix4d worldToCamera = camera.m_world;
    std::array<int, 2> levels = {0, 0};
    for (const VXUVDepth& sample : scan.m_samples)
    {
        const Eigen::Vector3d model = scan.ModelPoint(sample.u, sample.v, sample.depth);
        ASSERT_LT(scan.SurfaceDistance(model), 1e-5) << sample.u << ", " << sample.v;
        const Eigen::Vector3d world(-model.y(), model.x(), model.z());
        const Eigen::Vector3d seen = (worldToCamera * world.homogeneous()).head<3>();
        double u = 0.0;
        double v = 0.0;
        ASSERT_TRUE(camera.Project(seen, u, v));
        EXPECT_NEAR(sample.u, u, 0.01);
        EXPECT_NEAR(sample.v, v, 0.01);
        ++levels[static_cast<std::size_t>(CSyntheticScan::Level(model))];
    }
    if (GetParam().surface == ESurface::SteppedPlane)
    {
        EXPECT_GT(levels[0], 600);
        EXPECT_GT(levels[1], 600);
    }
}

TEST_P(SyntheticScanTest, TheRecordsDescribeTheGridAndTheCalibrationReadsBack)
{
    const CSyntheticScan scan = CSyntheticScan::Make(GetParam().surface, 64, 48);
    EXPECT_EQ(64, scan.m_depthParms.w);
    EXPECT_EQ(48, scan.m_depthParms.h);
    EXPECT_EQ(-1, scan.m_filterParms.cropROI_bottom);
    CRefPtr<CLaserCalibration> read(new CLaserCalibration());
    ASSERT_TRUE(read->ReadFromBuffer(scan.m_calibrationRecord.data(),
                                     static_cast<std::int32_t>(scan.m_calibrationRecord.size())));
    std::int32_t width = 0;
    std::int32_t height = 0;
    read->GetImageSize(width, height);
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SyntheticScanTest, testing::ValuesIn(kSurfaces),
                         [](const testing::TestParamInfo<SSurfaceCase>& info) { return info.param.name; });
} // namespace
