#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
constexpr double kFocal[2] = {1000.0, 1010.0};
constexpr double kPrincipal[2] = {320.0, 240.0};
constexpr double kUnit[2] = {1.0, 1.0};

// The lens model forward: undistorted normalised (x, y) to the pixel the camera sees.
std::array<double, 2> Distort(double x, double y, const double* d)
{
    const double r2 = x * x + y * y;
    const double radial = 1 + d[0] * r2 + d[1] * r2 * r2 + d[4] * r2 * r2 * r2 + d[5] * r2 * r2 * r2 * r2;
    const double dx =
        2 * d[2] * x * y + d[3] * (r2 + 2 * x * x) + 2 * d[6] * x * y * r2 + d[7] * (r2 + 2 * x * x) * r2;
    const double dy =
        d[2] * (r2 + 2 * y * y) + 2 * d[3] * x * y + d[6] * (r2 + 2 * y * y) * r2 + 2 * d[7] * x * y * r2;
    return {kFocal[0] * (x * radial + dx) + kPrincipal[0], kFocal[1] * (y * radial + dy) + kPrincipal[1]};
}

CRefPtr<CLaserCalibration> ReadRecord()
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(4000);
    const std::vector<std::uint8_t> record = Revision7Record();
    calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size()));
    return calibration;
}
} // namespace

// Undistortion inverts the lens model, plain and extended, over the whole image.
TEST(LaserCalibrationCameraTest, UndistortionInvertsTheLensModel)
{
    const double plain[8] = {-0.1, 0.01, 0.001, -0.0005, 0.001, 0, 0, 0};
    const double extended[8] = {-0.1, 0.01, 0.001, -0.0005, 0.001, 0.0005, 0.0004, -0.0003};
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    for (const double* d : {plain, extended})
    {
        std::vector<double> u, v, expectedX, expectedY;
        for (double x = -0.3; x <= 0.3; x += 0.1)
        {
            for (double y = -0.2; y <= 0.2; y += 0.1)
            {
                const std::array<double, 2> pixel = Distort(x, y, d);
                u.push_back(pixel[0]);
                v.push_back(pixel[1]);
                expectedX.push_back(x);
                expectedY.push_back(y);
            }
        }
        std::vector<double> x(u.size()), y(u.size());
        ASSERT_TRUE(calibration->UndistortPoints(u.data(), v.data(), static_cast<std::int32_t>(u.size()),
                                                 kFocal, kPrincipal, d, 0.0, kUnit, x.data(), y.data()));
        for (std::size_t i = 0; i < u.size(); ++i)
        {
            EXPECT_NEAR(x[i], expectedX[i], 1e-9) << i;
            EXPECT_NEAR(y[i], expectedY[i], 1e-9) << i;
        }
    }
}

TEST(LaserCalibrationCameraTest, SkewScaleAndMissingArrays)
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    const double none[8] = {};
    const double u[2] = {420.0, 320.0};
    const double v[2] = {341.0, 240.0};
    double x[2], y[2];
    struct SCase
    {
        double skew;
        double scale[2];
        double x0;
        double y0;
    };
    const SCase cases[] = {
        {0.0, {1.0, 1.0}, 0.1, 0.1},  {0.5, {1.0, 1.0}, 0.05, 0.1},
        {1e-6, {1.0, 1.0}, 0.1, 0.1},                                     // too small to count
        {0.0, {2.0, 1.0}, 0.2, 0.1},  {0.0, {1.0, 1.0 + 1e-7}, 0.1, 0.1}, // too close to 1 to count
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(calibration->UndistortPoints(u, v, 2, kFocal, kPrincipal, none, c.skew, c.scale, x, y));
        EXPECT_DOUBLE_EQ(x[0], c.x0) << c.skew;
        EXPECT_DOUBLE_EQ(y[0], c.y0) << c.skew;
        EXPECT_DOUBLE_EQ(x[1], 0.0);
    }
    EXPECT_FALSE(calibration->UndistortPoints(u, v, 0, kFocal, kPrincipal, none, 0.0, kUnit, x, y));
    EXPECT_FALSE(calibration->UndistortPoints(u, nullptr, 2, kFocal, kPrincipal, none, 0.0, kUnit, x, y));
    EXPECT_FALSE(calibration->UndistortPoints(u, v, 2, kFocal, kPrincipal, none, 0.0, kUnit, x, nullptr));
}

// The maps hold each pixel's undistorted ray; lookups clamp and round to the nearest pixel, and any
// outside undistortion makes them stale until they are computed again.
TEST(LaserCalibrationCameraTest, MapsAndLookups)
{
    CRefPtr<CLaserCalibration> calibration = ReadRecord();
    float* xMap = nullptr;
    float* yMap = nullptr;
    calibration->GetXYMaps(xMap, yMap);
    ASSERT_NE(xMap, nullptr);
    double fx, fy, cx, cy, skew, d[8];
    ASSERT_TRUE(calibration->GetCameraModel(fx, fy, cx, cy, d, skew));
    ASSERT_DOUBLE_EQ(d[0], 0.01);
    const double u[1] = {11.0};
    const double v[1] = {20.0};
    double x[1], y[1];
    ASSERT_TRUE(calibration->UndistortPoints(u, v, 1, kFocal, kPrincipal, d, 0.0, kUnit, x, y));
    EXPECT_FLOAT_EQ(xMap[640 * 20 + 11], static_cast<float>(x[0]));
    EXPECT_FLOAT_EQ(yMap[640 * 20 + 11], static_cast<float>(y[0]));

    // The outside call above made the maps stale: the plain formula answers.
    double nx = 0, ny = 0;
    calibration->PixelToNormalized(10.5, 20.0, nx, ny);
    EXPECT_DOUBLE_EQ(nx, (10.5 - 320.0) / 1000.0);
    calibration->GetXYMaps(xMap, yMap); // computed again, in new arrays
    ASSERT_NE(xMap, nullptr);
    struct SCase
    {
        double u, v;
        std::size_t index;
    };
    const SCase cases[] = {{10.5, 20.0, 640 * 20 + 11}, {-5.0, 490.0, 640 * 479}, {700.0, 0.4, 639}};
    for (const SCase& c : cases)
    {
        calibration->PixelToNormalized(c.u, c.v, nx, ny);
        EXPECT_EQ(nx, xMap[c.index]) << c.u << "," << c.v;
        EXPECT_EQ(ny, yMap[c.index]) << c.u << "," << c.v;
    }
}
