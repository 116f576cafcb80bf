#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using synthetic::CSyntheticCalibration;
using synthetic::CSyntheticSweep;

// The centroid, in calibration columns, of the red sites of calibration row `row` within ±12
// columns of `near`, background subtracted. The frame is turned: calibration (column c, row r) is
// raw (x = rawWidth − 1 − r, y = c), and red sites lie at odd raw x and y.
double RedCentroid(const std::vector<std::uint8_t>& samples, std::int32_t rawWidth, std::int32_t row,
                   double near, double background)
{
    double sum = 0.0;
    double weighted = 0.0;
    for (std::int32_t column = 1; column < static_cast<std::int32_t>(samples.size()) / rawWidth; column += 2)
    {
        if (std::fabs(column - near) > 12.0)
        {
            continue;
        }
        const double value =
            samples[static_cast<std::size_t>(column * rawWidth + rawWidth - 1 - row)] - background;
        sum += value;
        weighted += value * column;
    }
    return weighted / sum;
}
} // namespace

// What the scanner wrote is what the real reader gives back after a round trip through the writer,
// and the calibration's own undistortion agrees with the synthetic lens model.
TEST(SyntheticScannerTest, CalibrationReadsBackWithTheLensModel)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    CRefPtr<CLaserCalibration> calibration = scanner.Load();
    std::int32_t width = 0;
    std::int32_t height = 0;
    calibration->GetImageSize(width, height);
    EXPECT_EQ(width, scanner.m_width);
    EXPECT_EQ(height, scanner.m_height);
    ASSERT_EQ(calibration->GetLaserCount(), 2);
    EXPECT_DOUBLE_EQ(calibration->GetDepth(), scanner.m_depth);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(calibration->GetWorldMatrix()[k], scanner.m_world(k / 4, k % 4)) << k;
        for (std::size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(calibration->GetLaserMatrices()[i][static_cast<std::size_t>(k)],
                      scanner.m_lasers[i].matrix(k / 4, k % 4));
        }
    }
    double fx = 0, fy = 0, cx = 0, cy = 0, skew = 0;
    double distortion[8] = {};
    ASSERT_TRUE(calibration->GetCameraModel(fx, fy, cx, cy, distortion, skew));
    EXPECT_EQ(fx, scanner.m_focal[0]);
    EXPECT_EQ(cy, scanner.m_principal[1]);
    EXPECT_EQ(std::memcmp(distortion, scanner.m_distortion, sizeof(distortion)), 0);

    float* xMap = nullptr;
    float* yMap = nullptr;
    calibration->GetXYMaps(xMap, yMap);
    ASSERT_NE(xMap, nullptr);
    const std::int32_t pixels[][2] = {{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}, {37, 201}};
    for (const auto& p : pixels)
    {
        SCOPED_TRACE(testing::Message() << "pixel " << p[0] << ", " << p[1]);
        const Eigen::Vector3d ray = scanner.PixelRay(p[0], p[1]);
        const std::size_t i = static_cast<std::size_t>(p[1] * width + p[0]);
        // The maps are floats: 1e-6 of a normalised coordinate is 4e-4 pixels.
        EXPECT_NEAR(xMap[i], ray.x(), 1e-6);
        EXPECT_NEAR(yMap[i], ray.y(), 1e-6);
        double u = 0.0;
        double v = 0.0;
        ASSERT_TRUE(scanner.Project(3.0 * ray, u, v));
        EXPECT_NEAR(u, p[0], 1e-9);
        EXPECT_NEAR(v, p[1], 1e-9);
    }
    // The lens is not a pinhole: the corner moves by pixels, or the test above shows nothing.
    EXPECT_GT(std::fabs(scanner.PixelRay(0, 0).x() * scanner.m_focal[0] + scanner.m_principal[0]), 2.0);
}

// The stripe lies where the laser sheet meets the surface: on the sheet, on the surface, and for
// the plane at the working depth at pan angle 0 through the principal point.
TEST(SyntheticScannerTest, StripeLiesOnTheSheetAndTheSurface)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    const Eigen::Vector3d centre(0.2, -0.1, 7.5);
    const double radius = 50.0 / 25.4 / 2.0;
    struct SCase
    {
        const char* name;
        synthetic::CSurface surface;
        std::function<double(const Eigen::Vector3d&)> offSurface;
    };
    const SCase cases[] = {
        {"plane", synthetic::PlaneSurface(7.0), [](const Eigen::Vector3d& p) { return p.z() - 7.0; }},
        {"sphere", synthetic::SphereSurface(centre, radius),
         [&](const Eigen::Vector3d& p) { return (p - centre).norm() - radius; }},
        {"step", synthetic::StepSurface(6.5, 7.5, 0.0),
         [](const Eigen::Vector3d& p) { return std::min(std::fabs(p.z() - 6.5), std::fabs(p.z() - 7.5)); }},
    };
    for (const SCase& c : cases)
    {
        for (std::int32_t laser = 0; laser < 2; ++laser)
        {
            for (const double angle : {-0.03, 0.0, 0.02})
            {
                SCOPED_TRACE(testing::Message() << c.name << " laser " << laser << " angle " << angle);
                const CSyntheticSweep sweep(scanner, c.surface);
                const Eigen::Vector4d sheet = scanner.LaserPlane(laser, angle);
                const std::vector<double> columns = sweep.StripeColumns(laser, angle);
                int found = 0;
                for (std::int32_t row = 0; row < scanner.m_height; ++row)
                {
                    const double column = columns[static_cast<std::size_t>(row)];
                    if (column == CSyntheticSweep::kNoStripe)
                    {
                        continue;
                    }
                    ++found;
                    const Eigen::Vector3d point = sweep.SurfacePoint(column, row);
                    ASSERT_NEAR(sheet.head<3>().dot(point) + sheet.w(), 0.0, 1e-9) << "row " << row;
                    ASSERT_NEAR(c.offSurface(point), 0.0, 1e-9) << "row " << row;
                }
                EXPECT_GT(found, 20);
                if (angle == 0.0 && std::string(c.name) == "plane")
                {
                    EXPECT_NEAR(columns[120], scanner.m_principal[0], 1e-6);
                }
            }
        }
    }
}

// The red sites carry the stripe's profile centred on its column, the other sites their
// background. Without noise only the 8-bit rounding moves the centroid (under 0.01 pixels); with
// noise σ = 1.5 the centroid of the 12 red sites around it scatters by about
// 1.5·√Σ(c − c₀)² / Σ(profile) ≈ 1.5 × 24 / 360 = 0.1 pixels, so 0.5 pixels is five of those.
TEST(SyntheticScannerTest, FramesCarryTheStripeOnTheRedSites)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    for (const double noise : {0.0, 1.5})
    {
        SCOPED_TRACE(testing::Message() << "noise " << noise);
        synthetic::SSweepLook look;
        look.noise = noise;
        const CSyntheticSweep sweep(scanner, synthetic::PlaneSurface(7.0), look);
        const double angle = 0.0123;
        const std::vector<double> columns = sweep.StripeColumns(0, angle);
        CRefPtr<CRawImageData> raw = sweep.RenderFrame(0, angle, 3);
        ASSERT_EQ(raw->GetSize(), static_cast<std::uint32_t>(scanner.m_width * scanner.m_height));
        EXPECT_EQ(raw->GetColorEncoding(0), CSyntheticSweep::kColorEncoding);
        const std::vector<std::uint8_t> samples = sweep.RenderSamples(0, angle, 3);
        EXPECT_EQ(std::memcmp(raw->GetBuffer(0), samples.data(), samples.size()), 0);
        const double tolerance = noise > 0.0 ? 0.5 : 0.01;
        for (std::int32_t row = 0; row < scanner.m_height; row += 2)
        {
            const double column = columns[static_cast<std::size_t>(row)];
            ASSERT_NE(column, CSyntheticSweep::kNoStripe);
            EXPECT_NEAR(RedCentroid(samples, scanner.m_height, row, column, look.background[0]), column,
                        tolerance)
                << "row " << row;
        }
        if (noise == 0.0)
        {
            // Raw row 0 holds blue (even x) and green (odd x) sites only; on the stripe's column
            // they keep their background.
            const std::size_t y = static_cast<std::size_t>(std::lround(columns[0])) & ~std::size_t{1};
            EXPECT_EQ(samples[y * 240 + 238], look.background[2]);
            EXPECT_EQ(samples[y * 240 + 239], look.background[1]);
        }
    }
}
