#include "dataprocessing/textureprocessing/LaserGeometry.h"

#include "dataprocessing/textureprocessing/tests/LaserScene.h"
#include "shared/system/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

using namespace lasertest;
using namespace lasergeometry;

namespace
{
constexpr double kTolerance = 1e-9;

double Degrees(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

void ExpectNear(const CVector4& actual, const CVector4& expected)
{
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(actual[k], expected[k], kTolerance) << "component " << k;
    }
}

CMatrix4x4 Identity()
{
    return MatrixArray(CRowMatrix::Identity());
}

// The normalised image coordinates under which the camera sees a camera-frame point.
Eigen::Vector2d Project(const Eigen::Vector4d& camera)
{
    return {camera.x() / camera.z(), camera.y() / camera.z()};
}
} // namespace

TEST(LaserGeometryTest, CameraRayIsTheUnitViewingDirection)
{
    ExpectNear(CameraRay(0.0, 0.0), {0.0, 0.0, 1.0, 0.0});
    const double length = std::sqrt(26.0);
    ExpectNear(CameraRay(3.0, -4.0), {3.0 / length, -4.0 / length, 1.0 / length, 0.0});
}

TEST(LaserGeometryTest, NormalizedGivesZeroForVanishingVectors)
{
    struct SCase
    {
        CVector4 in;
        CVector4 expected;
    };
    const SCase cases[] = {
        {{2e-15, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}},
        {{3e-15, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}},
        {{0.0, 3.0, 0.0, 4.0}, {0.0, 0.6, 0.0, 0.8}},
    };
    for (const SCase& c : cases)
    {
        ExpectNear(Normalized(c.in), c.expected);
    }
}

TEST(LaserGeometryTest, WorldRayWithIdentityWorldMatrixIsTheCameraRay)
{
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{0.3, -0.2}, std::pair{-1.5, 2.0}})
    {
        ExpectNear(WorldRay(Identity(), x, y), CameraRay(x, y));
        double X = 1.0;
        double Y = 1.0;
        BasePlanePoint(Identity(), x, y, X, Y);
        EXPECT_NEAR(X, 0.0, kTolerance);
        EXPECT_NEAR(Y, 0.0, kTolerance);
    }
}

// World points on the turntable seen by the posed camera come back from their pixels, and the world
// ray is the camera ray turned into the world.
TEST(LaserGeometryTest, RaysOfAPosedCameraReachTheTurntablePointsItSees)
{
    const CMatrix4x4 world = WorldMatrix();
    for (const auto& [wx, wy] : {std::pair{0.0, 0.0}, std::pair{4.5, -1.0}, std::pair{-2.0, 3.5}})
    {
        const Eigen::Vector4d onTurntable(wx, wy, 0.0, 1.0);
        const Eigen::Vector2d xy = Project(ToEigen(world) * onTurntable);
        double X = 0.0;
        double Y = 0.0;
        BasePlanePoint(world, xy.x(), xy.y(), X, Y);
        EXPECT_NEAR(X, wx, kTolerance);
        EXPECT_NEAR(Y, wy, kTolerance);

        const Eigen::Vector4d centre = CameraToWorld().col(3);
        ExpectNear(WorldRay(world, xy.x(), xy.y()), VectorArray((onTurntable - centre).normalized()));
    }
}

TEST(LaserGeometryTest, RaysOfASingularWorldMatrixFail)
{
    try
    {
        WorldRay(CMatrix4x4{}, 0.0, 0.0);
        ADD_FAILURE() << "no error";
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        EXPECT_STREQ(error->GetMessage(), "The world matrix cannot be inverted.");
    }
}

TEST(LaserGeometryTest, LaserAngleIsTheArcsineOfTheUnitDirectionsX)
{
    EXPECT_NEAR(LaserAngle({3.0, 0.0, 3.0, 0.0}), std::numbers::pi / 4.0, kTolerance);
    EXPECT_NEAR(LaserAngle({-1.0, 2.0, 2.0, 0.0}), std::asin(-1.0 / 3.0), kTolerance);
    EXPECT_EQ(LaserAngle({0.0, 0.0, 0.0, 0.0}), 0.0);
}

// A point placed in the laser's frame at a known angle about its y axis, seen by the camera at a
// known distance, gives that angle back. L = P · G carries laser-frame points into the camera frame;
// laser and world matrices do not commute, so their order matters.
TEST(LaserGeometryTest, PanAngleIsTheAngleOfTheSeenPointInTheLasersFrame)
{
    const CMatrix4x4 world = WorldMatrix();
    const CRowMatrix laserToCamera =
        Pose(Eigen::Vector3d(0.1, 1.0, 0.2), 0.3, Eigen::Vector3d(4.0, 0.5, 1.0));
    const CMatrix4x4 laser = MatrixArray(laserToCamera * ToEigen(world).inverse());
    for (const double angle : {-0.4, 0.0, 0.25, 1.2})
    {
        SCOPED_TRACE(angle);
        const Eigen::Vector4d inLaser(9.0 * std::sin(angle), 0.6, 9.0 * std::cos(angle), 1.0);
        const Eigen::Vector4d camera = laserToCamera * inLaser;
        ASSERT_GT(camera.z(), 0.0);
        const Eigen::Vector2d xy = Project(camera);
        EXPECT_NEAR(PanAngle(laser, world, xy.x(), xy.y(), camera.head<3>().norm()), angle, kTolerance);
    }
}

TEST(LaserGeometryTest, AngleToStepsTruncatesTowardZeroAndRefusesNonNumbers)
{
    std::int32_t steps = 5;
    EXPECT_TRUE(AngleToSteps(std::numbers::pi / 2.0 * 0.999, 4000, steps));
    EXPECT_EQ(steps, 999);
    EXPECT_TRUE(AngleToSteps(-std::numbers::pi / 2.0 * 0.999, 4000, steps));
    EXPECT_EQ(steps, -999);
    EXPECT_FALSE(AngleToSteps(std::nan(""), 4000, steps));
    EXPECT_EQ(steps, -999);
}

// Angles in degrees. Flags start at 7 so that untouched flags show.
TEST(LaserGeometryTest, ChooseLasersTakesTheSmallestSweep)
{
    struct SCase
    {
        const char* name;
        std::vector<double> laserAngles;
        std::vector<double> farPanAngles;
        double span;
        double start;
        double extent;
        std::vector<std::uint8_t> flags;
    };
    const SCase cases[] = {
        {"two lasers: no choice", {0, 10}, {0, 0}, 5, 0, 180, {7, 7}},
        {"three lasers: the first pair", {0, 10, 20}, {0, 12, 0}, 5, 1.5, 16.5, {1, 1, 0}},
        {"a later pair with a smaller sweep replaces the first",
         {0, 10, 12, 30},
         {0, 11, 13, 0},
         5,
         0.5,
         8.5,
         {0, 1, 1, 0}},
        {"all lasers sweep clearly less than the pair",
         {0, 10, 12, 14},
         {0, 11, 12.5, 0},
         20,
         0.5,
         21.5,
         {1, 1, 1, 1}},
        {"all lasers not clearly less than the pair",
         {0, 4, 8, 12},
         {0, 5, 9, 0},
         6,
         0.5,
         11.5,
         {1, 1, 0, 0}},
        {"sweep reaching past 35 degrees", {0, 10, 20}, {0, 30, 0}, 5, 0, 180, {7, 7, 7}},
        // The 35 degree limit holds for the start as offered, before it is raised to -7.
        {"first start raised to -7", {0, 30, 60}, {0, 20.5, 0}, 12.5, -7, 44, {1, 1, 0}},
        {"later start below -7 refused", {0, 10, 12, 30}, {0, 11, 3, 0}, 5, 0.5, 16.5, {1, 1, 0, 0}},
        // The all-lasers offer shares the pair's raised start.
        {"raised start carried to all lasers", {0, 10, 12, 14}, {0, 0, 12.5, 0}, 20, -7, 21.5, {1, 1, 1, 1}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> laserAngles;
        std::vector<double> farPanAngles;
        for (std::size_t i = 0; i < c.laserAngles.size(); ++i)
        {
            laserAngles.push_back(Degrees(c.laserAngles[i]));
            farPanAngles.push_back(Degrees(c.farPanAngles[i]));
        }
        double start = 0.0;
        double extent = std::numbers::pi;
        std::vector<std::uint8_t> flags(c.flags.size(), 7);
        ChooseLasers(laserAngles, farPanAngles, Degrees(c.span), start, extent, flags.data());
        EXPECT_NEAR(start, Degrees(c.start), kTolerance);
        EXPECT_NEAR(extent, Degrees(c.extent), kTolerance);
        EXPECT_EQ(flags, c.flags);
    }
}

// Times are fixed in UTC: 2026-12-17 10:30:15 makes the reference instant 2006-12-12 10:30:15
// (1165919415).
TEST(LaserGeometryTest, Correct3DExposureMapsTheUsersRangeForNewCalibrations)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t now = 1797503415;
    const std::int32_t reference = 1165919415;
    const std::int32_t recent = 1577836800;
    const double nearTop = 0.025 * std::pow(1.1297, 19);
    struct SCase
    {
        const char* name;
        double exposure;
        double scale;
        std::int32_t stamp;
        std::int32_t depthRange;
        double expected;
    };
    const SCase cases[] = {
        {"no stamp: scaled, clamped above", 0.5, 3.0, 0, 0, 1.0},
        {"no stamp: scaled, clamped below", -0.2, 3.0, 0, 0, 0.0},
        {"stamp -1 only scales", 0.5, 0.5, -1, 0, 0.25},
        {"old stamp only scales, whatever the range", 0.3, 2.0, 1136073600, 5, 0.6},
        {"a second before the reference is old", 0.025, 2.0, reference - 1, 0, 0.05},
        {"the reference instant itself is new", 0.025, 2.0, reference, 0, 0.04},
        {"near range, bottom of the user's range", 0.025, 2.0, recent, 0, 0.04},
        {"near range, middle", (0.025 + nearTop) / 2.0, 0.1, recent, 0,
         0.1 * (0.02 + 3.4482758620689657) / 2.0},
        {"far range, bottom of the user's range", 0.06, 2.0, recent, 1, 0.1},
        {"far range, top of the user's range", 0.06 * std::pow(1.1297, 19), 0.1, recent, 1,
         0.5454545454545455},
        {"scale 1 only clamps", 0.7, 1.0, recent, 7, 0.7},
        {"scale 1 clamps above", 1.5, 1.0, recent, 0, 1.0},
        {"not a number is no exposure", std::nan(""), 1.0, 0, 0, 0.0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Correct3DExposure(c.exposure, c.scale, c.stamp, c.depthRange, now), c.expected, 1e-12);
    }
}

TEST(LaserGeometryTest, Correct3DExposureRefusesAnUnknownDepthRange)
{
    for (const std::int32_t depthRange : {-1, 2})
    {
        try
        {
            Correct3DExposure(0.5, 2.0, 1577836800, depthRange, 1797503415);
            ADD_FAILURE() << "no error for " << depthRange;
        }
        catch (CError* raw)
        {
            std::unique_ptr<CError> error(raw);
            EXPECT_STREQ(error->GetMessage(),
                         "Unkown depth range, cannot correct 3D exposure from UI range.");
        }
    }
}
