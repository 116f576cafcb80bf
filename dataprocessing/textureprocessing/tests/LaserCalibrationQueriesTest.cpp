#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/LaserGeometry.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "dataprocessing/textureprocessing/tests/LaserScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

using namespace lasertest;

namespace
{
constexpr double kTolerance = 1e-9;
// The camera of the test calibrations: 64 × 49 pixels, no lens distortion. The odd height makes the
// middle row 24, not 24.5.
constexpr double kFocal = 50.0;
constexpr double kCx = 32.0;
constexpr double kCy = 20.0;
constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 49;
// After the date from which calibrations carry the user's exposure range (2020-01-01).
constexpr std::int32_t kRecentStamp = 1577836800;

struct SQueryCalibration
{
    CMatrix4x4 world = WorldMatrix();
    // Per laser: the angle of its second plane direction about the y axis.
    std::vector<double> directionAngles = {-0.15, -0.05, 0.05, 0.15};
    // When given, these lasers in place of those made from directionAngles.
    std::vector<SLaser> lasers;
    float exposure3DScale = 1.0F;
    std::int32_t stamp = 0;
    std::int32_t depthRange = 0;
};

// Laser i turned a little further about y and shifted along x than laser i − 1, so that every laser
// has its own matrix; mirrored so that the pan angle falls with depth and column, as the laser choice
// expects of a scanner.
CMatrix4x4 LaserMatrix(std::size_t i)
{
    CRowMatrix mirror = CRowMatrix::Identity();
    mirror(0, 0) = -1.0;
    return MatrixArray(mirror *
                       Pose(Eigen::Vector3d::UnitY(), 0.05 * static_cast<double>(i),
                            Eigen::Vector3d(0.5 * static_cast<double>(i), 0.0, 0.0)) *
                       LaserToWorld(0.3));
}

// Laser i of the default scene: its own matrix, its second direction at the given angle about y.
std::vector<SLaser> SceneLasers(const std::vector<double>& directionAngles)
{
    std::vector<SLaser> lasers;
    for (std::size_t i = 0; i < directionAngles.size(); ++i)
    {
        lasers.push_back({{0.0, 1.0, 0.0, 0.0},
                          {2.0 * std::sin(directionAngles[i]), 0.0, 2.0 * std::cos(directionAngles[i]), 0.0},
                          {1.5, -0.25, 0.0, 1.0},
                          LaserMatrix(i)});
    }
    return lasers;
}

// A revision-7 record with the scene's camera, world matrix and lasers.
std::vector<std::uint8_t> QueryRecord(const SQueryCalibration& q)
{
    const std::vector<SLaser> lasers = q.lasers.empty() ? SceneLasers(q.directionAngles) : q.lasers;
    SRecordValues values;
    values.lasers = static_cast<std::int32_t>(lasers.size());
    CRecordBytes r(0);
    r.Bytes() = Revision7Record(values);
    r.Put<std::int32_t>(180, kHeight);
    r.Put<std::int32_t>(184, kWidth);
    r.Put<std::int32_t>(216, q.depthRange);
    for (std::size_t k = 0; k < 16; ++k)
    {
        r.Put<double>(240 + 8 * k, q.world[k]);
    }
    for (std::size_t i = 0; i < lasers.size(); ++i)
    {
        const std::size_t entry = 368 + 200 * i;
        for (std::size_t k = 0; k < 16; ++k)
        {
            r.Put<double>(entry + 8 * k, lasers[i].laserMatrix[k]);
        }
        // First direction, second direction and point: x, y and z each.
        const CVector4* vectors[3] = {&lasers[i].dirA, &lasers[i].dirB, &lasers[i].point};
        for (std::size_t v = 0; v < 3; ++v)
        {
            for (std::size_t k = 0; k < 3; ++k)
            {
                r.Put<double>(entry + 128 + 24 * v + 8 * k, (*vectors[v])[k]);
            }
        }
    }
    const std::size_t x = 368 + 200 * lasers.size();
    const double camera[4] = {kFocal, kFocal, kCx, kCy};
    for (std::size_t k = 0; k < 4; ++k)
    {
        r.Put<double>(x + 8 + 8 * k, camera[k]);
    }
    for (std::size_t k = 0; k < 8; ++k)
    {
        r.Put<double>(x + 40 + 8 * k, 0.0);
    }
    r.Put<float>(x + 112, q.exposure3DScale);
    r.Put<std::int32_t>(x + 176 + 4 * 3, q.stamp);
    return r.Bytes();
}

CRefPtr<CLaserCalibration> ReadCalibration(const SQueryCalibration& q = {})
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(10000);
    const std::vector<std::uint8_t> record = QueryRecord(q);
    EXPECT_TRUE(calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size())));
    return calibration;
}

void ExpectNear(const double* actual, const CVector4& expected)
{
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(actual[k], expected[k], kTolerance) << "component " << k;
    }
}

void ExpectError(const std::function<void()>& call, const char* key, const char* message)
{
    try
    {
        call();
        ADD_FAILURE() << "no error";
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        EXPECT_STREQ(error->GetKey(), key);
        EXPECT_STREQ(error->GetMessage(), message);
    }
}
} // namespace

TEST(LaserCalibrationQueriesTest, CameraRayOfThePrincipalPointIsTheOpticalAxis)
{
    CRefPtr<CLaserCalibration> calibration = ReadCalibration();
    ASSERT_TRUE(calibration->ComputeXYMaps());
    double ray[4] = {9.0, 9.0, 9.0, 9.0};
    EXPECT_EQ(calibration->PixelToCameraRay(ray, kCx, kCy), ray);
    ExpectNear(ray, {0.0, 0.0, 1.0, 0.0});

    // The maps hold 32-bit floats.
    calibration->PixelToCameraRay(ray, kCx + 30.0, kCy - 20.0);
    const CVector4 expected = lasergeometry::CameraRay(30.0 / kFocal, -20.0 / kFocal);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(ray[k], expected[k], 1e-6);
    }
}

TEST(LaserCalibrationQueriesTest, WithIdentityWorldMatrixTheWorldRayIsTheCameraRay)
{
    SQueryCalibration q;
    q.world = MatrixArray(CRowMatrix::Identity());
    CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{kCx, kCy}, std::pair{50.0, 40.0}})
    {
        double cameraRay[4];
        double worldRay[4];
        calibration->PixelToCameraRay(cameraRay, u, v);
        EXPECT_EQ(calibration->PixelToWorldRay(worldRay, u, v), worldRay);
        ExpectNear(worldRay, {cameraRay[0], cameraRay[1], cameraRay[2], cameraRay[3]});
        double X = 1.0;
        double Y = 1.0;
        calibration->PixelToBasePlane(u, v, X, Y);
        EXPECT_NEAR(X, 0.0, kTolerance);
        EXPECT_NEAR(Y, 0.0, kTolerance);
    }
}

// Turntable points seen by the posed camera come back from the pixels that see them.
TEST(LaserCalibrationQueriesTest, BasePlaneIsTheTurntablePointThePixelSees)
{
    CRefPtr<CLaserCalibration> calibration = ReadCalibration();
    const Eigen::Vector4d target = AxisOnTurntable();
    for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{1.5, -1.0}, std::pair{-2.0, 0.5}})
    {
        const Eigen::Vector4d world(target.x() + dx, target.y() + dy, 0.0, 1.0);
        const Eigen::Vector4d camera = ToEigen(WorldMatrix()) * world;
        const double u = kFocal * camera.x() / camera.z() + kCx;
        const double v = kFocal * camera.y() / camera.z() + kCy;
        ASSERT_TRUE(u >= 0.0 && u <= kWidth - 1 && v >= 0.0 && v <= kHeight - 1) << u << ", " << v;
        double X = 0.0;
        double Y = 0.0;
        calibration->PixelToBasePlane(u, v, X, Y);
        EXPECT_NEAR(X, world.x(), kTolerance);
        EXPECT_NEAR(Y, world.y(), kTolerance);
    }
}

TEST(LaserCalibrationQueriesTest, LaserAngleIsTheAngleOfTheLasersSecondDirection)
{
    const SQueryCalibration q;
    CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
    for (std::size_t i = 0; i < q.directionAngles.size(); ++i)
    {
        EXPECT_NEAR(calibration->GetLaserAngle(static_cast<std::int32_t>(i)), q.directionAngles[i],
                    kTolerance);
    }
}

// The calibration hands each laser's vectors, its own matrix, the world matrix and the pan-drive count
// to the laser's plane, which finds the home position the scene was built with.
TEST(LaserCalibrationQueriesTest, ReadPlanesHaveTheirLasersHomePositions)
{
    SQueryCalibration q;
    q.lasers = {LaserAtHome(0.3), LaserAtHome(-0.1), LaserAtHome(0.05)};
    CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
    // 0.3, −0.1 and 0.05 rad of a 10000-step turn.
    const std::int32_t expected[3] = {477, -159, 79};
    ASSERT_EQ(calibration->GetLaserCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        CRefPtr<ILaserPlane> plane;
        calibration->GetLaserPlane(plane, i);
        ASSERT_TRUE(plane);
        EXPECT_EQ(plane->GetIndex(), i);
        EXPECT_EQ(plane->GetHomePosition(), expected[i]);
    }
}

// The pan angle looks along the given column of the middle row (row 24 of 49) with that laser's own
// matrix.
TEST(LaserCalibrationQueriesTest, PanAngleLooksAlongTheMiddleRowWithTheLasersMatrix)
{
    CRefPtr<CLaserCalibration> calibration = ReadCalibration();
    for (std::size_t i = 0; i < 4; ++i)
    {
        for (const std::uint32_t column : {0U, 30U, 63U})
        {
            SCOPED_TRACE(testing::Message() << "laser " << i << ", column " << column);
            const double expected = lasergeometry::PanAngle(
                LaserMatrix(i), WorldMatrix(), (column - kCx) / kFocal, (24.0 - kCy) / kFocal, 11.5);
            EXPECT_NEAR(calibration->GetPanAngle(static_cast<std::int32_t>(i), 11.5, column), expected,
                        kTolerance);
        }
    }
}

// The near corner pairs the smaller depth with the smaller column, whatever order they come in.
TEST(LaserCalibrationQueriesTest, PanRangeSpansTheRegionsCornersFromTheFarOne)
{
    CRefPtr<CLaserCalibration> calibration = ReadCalibration();
    const double nearAngle = calibration->GetPanAngle(2, 11.0, 30);
    const double farAngle = calibration->GetPanAngle(2, 12.0, 34);
    const double expectedStart = farAngle - calibration->GetLaserAngle(2);
    ASSERT_GT(std::fabs(nearAngle - farAngle), 0.01);
    struct SCase
    {
        double depthA;
        double depthB;
        std::uint32_t columnA;
        std::uint32_t columnB;
    };
    const SCase cases[] = {
        {11.0, 12.0, 30, 34}, {12.0, 11.0, 34, 30}, {12.0, 11.0, 30, 34}, {11.0, 12.0, 34, 30}};
    for (const SCase& c : cases)
    {
        double start = 0.0;
        double extent = 0.0;
        calibration->GetPanRange(2, c.depthA, c.depthB, c.columnA, c.columnB, start, extent);
        EXPECT_NEAR(extent, std::fabs(nearAngle - farAngle), kTolerance);
        EXPECT_NEAR(start, expectedStart, kTolerance);
    }
}

TEST(LaserCalibrationQueriesTest, ChooseLaserPairWithFewerThanThreeLasersChoosesNothing)
{
    for (const std::vector<double>& angles : {std::vector<double>{0.0}, std::vector<double>{-0.05, 0.05}})
    {
        SQueryCalibration q;
        q.directionAngles = angles;
        CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
        double start = 1.0;
        double extent = 1.0;
        std::uint8_t flags[2] = {7, 7};
        calibration->ChooseLaserPair(11.0, 12.0, 30, 34, start, extent, flags);
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(extent, std::numbers::pi);
        EXPECT_EQ(flags[0], 7);
        EXPECT_EQ(flags[1], 7);
    }
}

// The choice runs on the calibration's own angles: laser 0 across the region for the span, every
// laser's angle, and the far corner's pan angle of the lasers that can open a pair. It also brings
// the pixel maps up to date.
TEST(LaserCalibrationQueriesTest, ChooseLaserPairUsesTheCalibrationsAngles)
{
    CRefPtr<CLaserCalibration> calibration = ReadCalibration();
    double x = 0.0;
    double y = 0.0;
    calibration->PixelToNormalized(10.4, 20.0, x, y);
    EXPECT_NEAR(x, (10.4 - kCx) / kFocal, kTolerance);

    double start = 1.0;
    double extent = 1.0;
    std::uint8_t flags[4] = {7, 7, 7, 7};
    calibration->ChooseLaserPair(12.0, 11.0, 34, 30, start, extent, flags);

    // The maps are now current: they are read at the nearest pixel.
    calibration->PixelToNormalized(10.4, 20.0, x, y);
    EXPECT_NEAR(x, (10.0 - kCx) / kFocal, 1e-6);

    std::vector<double> laserAngles;
    std::vector<double> farPanAngles;
    for (std::int32_t i = 0; i < 4; ++i)
    {
        laserAngles.push_back(calibration->GetLaserAngle(i));
        farPanAngles.push_back(calibration->GetPanAngle(i, 12.0, 34));
    }
    const double span = calibration->GetPanAngle(0, 11.0, 30) - calibration->GetPanAngle(0, 12.0, 34);
    double expectedStart = 0.0;
    double expectedExtent = std::numbers::pi;
    std::uint8_t expectedFlags[4] = {7, 7, 7, 7};
    lasergeometry::ChooseLasers(laserAngles, farPanAngles, span, expectedStart, expectedExtent,
                                expectedFlags);
    ASSERT_LT(expectedExtent, std::numbers::pi);

    EXPECT_NEAR(start, expectedStart, kTolerance);
    EXPECT_NEAR(extent, expectedExtent, kTolerance);
    EXPECT_EQ(std::vector<std::uint8_t>(flags, flags + 4),
              std::vector<std::uint8_t>(expectedFlags, expectedFlags + 4));
}

TEST(LaserCalibrationQueriesTest, Correct3DExposureUsesTheCalibrationsScaleStampAndRange)
{
    struct SCase
    {
        const char* name;
        float scale;
        std::int32_t stamp;
        std::int32_t depthRange;
        double exposure;
        double expected;
    };
    const SCase cases[] = {
        {"no stamp: scaled and clamped above", 3.0F, 0, 0, 0.5, 1.0},
        {"no stamp: scaled and clamped below", 3.0F, 0, 0, -0.2, 0.0},
        {"near range, recent stamp", 2.0F, kRecentStamp, 0, 0.025, 0.04},
        {"far range, recent stamp", 2.0F, kRecentStamp, 1, 0.06, 0.1},
        {"scale 1 only clamps", 1.0F, kRecentStamp, 0, 0.7, 0.7},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SQueryCalibration q;
        q.exposure3DScale = c.scale;
        q.stamp = c.stamp;
        q.depthRange = c.depthRange;
        CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
        double exposure = c.exposure;
        calibration->Correct3DExposure(exposure);
        EXPECT_NEAR(exposure, c.expected, 1e-12);
    }
}

TEST(LaserCalibrationQueriesTest, Correct3DExposureOfAnUnknownDepthRangeFailsAndKeepsTheExposure)
{
    SQueryCalibration q;
    q.exposure3DScale = 2.0F;
    q.stamp = kRecentStamp;
    q.depthRange = 2;
    CRefPtr<CLaserCalibration> calibration = ReadCalibration(q);
    double exposure = 0.5;
    try
    {
        calibration->Correct3DExposure(exposure);
        ADD_FAILURE() << "no error";
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        EXPECT_STREQ(error->GetMessage(), "Error scaling/correcting 3D exposure in ReveRovIvazava.");
        ASSERT_NE(error->GetInnerError(), nullptr);
        EXPECT_STREQ(error->GetInnerError()->GetMessage(),
                     "Unkown depth range, cannot correct 3D exposure from UI range.");
    }
    EXPECT_EQ(exposure, 0.5);
}

// A calibration that has not been read has no lasers to ask and a world matrix that cannot be
// inverted.
TEST(LaserCalibrationQueriesTest, UnreadCalibrationCannotAnswer)
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    double start = 0.0;
    double extent = 0.0;
    std::uint8_t flags[4] = {};
    double ray[4] = {};
    double X = 0.0;
    double Y = 0.0;
    struct SCase
    {
        const char* name;
        std::function<void()> call;
        const char* key;
        const char* message;
    };
    const SCase cases[] = {
        {"laser angle", [&] { calibration->GetLaserAngle(0); }, "CLaserCalibrationError",
         "Empty layout in calibration object"},
        {"pan angle", [&] { calibration->GetPanAngle(0, 11.0, 30); }, "CLaserCalibrationError",
         "Empty layout in calibration object"},
        {"pan range", [&] { calibration->GetPanRange(0, 11.0, 12.0, 30, 34, start, extent); },
         "CLaserCalibrationError", "Empty layout in calibration object"},
        {"laser pair", [&] { calibration->ChooseLaserPair(11.0, 12.0, 30, 34, start, extent, flags); },
         "CLaserCalibrationError", "Empty layout in calibration object"},
        {"world ray", [&] { calibration->PixelToWorldRay(ray, 0.0, 0.0); }, "CError",
         "The world matrix cannot be inverted."},
        {"base plane", [&] { calibration->PixelToBasePlane(0.0, 0.0, X, Y); }, "CError",
         "The world matrix cannot be inverted."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectError(c.call, c.key, c.message);
    }
}
