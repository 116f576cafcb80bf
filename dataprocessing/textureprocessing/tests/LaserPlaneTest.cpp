#include "dataprocessing/textureprocessing/LaserPlane.h"

#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"

#include "dataprocessing/textureprocessing/tests/LaserScene.h"
#include "framework/ui_framework/RefPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace lasertest;

namespace
{
CRefPtr<CLaserPlane> NewPlane(std::int32_t stepsPerTurn)
{
    CRefPtr<CLaserPlane> plane(new CLaserPlane());
    plane->SetPandriveCount(stepsPerTurn);
    return plane;
}

std::int32_t SetLaser(CLaserPlane& plane, const SLaser& laser, const CMatrix4x4& world)
{
    return plane.SetGeometry(laser.dirA.data(), laser.dirA.data(), laser.dirB.data(), laser.dirB.data(),
                             laser.point.data(), laser.point.data(), world.data(), laser.laserMatrix.data());
}
} // namespace

// The scene puts the laser's home at a known angle; 0.3 rad of a 10000-step turn is 477.46 steps, and
// truncation goes toward zero on both sides.
TEST(LaserPlaneTest, HomePositionIsTheStepAtWhichThePlaneMeetsTheCameraAxisOnTheTurntable)
{
    struct SCase
    {
        double angle;
        std::int32_t steps;
        std::int32_t expected;
    };
    const SCase cases[] = {{0.3, 10000, 477}, {-0.3, 10000, -477}, {0.05, 36000, 286}, {0.3, 0, 0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CRefPtr<CLaserPlane> plane = NewPlane(c.steps);
        const std::int32_t home = SetLaser(*plane, LaserAtHome(c.angle), WorldMatrix());
        EXPECT_EQ(home, c.expected);
        EXPECT_EQ(plane->GetHomePosition(), c.expected);
    }
}

// Both edges take part: the home position uses the mean of the two edges' points and second
// directions, the latter made unit length.
TEST(LaserPlaneTest, HomePositionAveragesTheEdges)
{
    const SLaser laser = LaserAtHome(0.3);
    CVector4 dirBRising = laser.dirB;
    CVector4 dirBFalling = laser.dirB;
    for (int k = 0; k < 3; ++k)
    {
        dirBRising[k] *= 3.0;
        dirBFalling[k] *= 0.5;
    }
    CVector4 pointRising = laser.point;
    CVector4 pointFalling = laser.point;
    pointRising[0] += 0.4;
    pointFalling[0] -= 0.4;

    CRefPtr<CLaserPlane> plane = NewPlane(10000);
    EXPECT_EQ(plane->SetGeometry(laser.dirA.data(), laser.dirA.data(), dirBRising.data(), dirBFalling.data(),
                                 pointRising.data(), pointFalling.data(), WorldMatrix().data(),
                                 laser.laserMatrix.data()),
              477);
}

TEST(LaserPlaneTest, StoresDirectionsWithWZeroAndPointsWithWOne)
{
    CRefPtr<CLaserPlane> plane = NewPlane(10000);
    CVector4 out[6];
    plane->GetGeometry(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                       out[5].data());
    EXPECT_EQ(out[4], (CVector4{0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(out[0], (CVector4{0.0, 0.0, 0.0, 0.0}));

    const SLaser laser = LaserAtHome(0.3);
    const CVector4 in[6] = {{1.0, 2.0, 3.0, 9.0}, {4.0, 5.0, 6.0, 9.0},
                            laser.dirB,           {laser.dirB[0], 0.0, laser.dirB[2], 7.0},
                            {1.5, 8.0, 0.0, 0.0}, {1.5, 9.0, 0.0, 5.0}};
    const CMatrix4x4 world = WorldMatrix();
    plane->SetGeometry(in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data(), in[5].data(),
                       world.data(), laser.laserMatrix.data());
    plane->GetGeometry(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                       out[5].data());
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        CVector4 expected = in[i];
        expected[3] = i < 4 ? 0.0 : 1.0;
        EXPECT_EQ(out[i], expected);
    }
}

TEST(LaserPlaneTest, IndexAndHomePositionAreKeptAsSet)
{
    CRefPtr<ILaserPlane> plane = CreateLaserPlane();
    EXPECT_EQ(plane->GetRefCount(), 1);
    EXPECT_EQ(plane->GetIndex(), 0);
    plane->SetIndex(3);
    plane->SetHomePosition(-250);
    EXPECT_EQ(plane->GetIndex(), 3);
    EXPECT_EQ(plane->GetHomePosition(), -250);
}

// A calibration whose geometry has no home position still reads; the plane's home position becomes 0
// rather than whatever a conversion of a non-number would give.
TEST(LaserPlaneTest, GeometryWithoutHomePositionGivesHomeZero)
{
    const SLaser good = LaserAtHome(0.3);
    CMatrix4x4 singularLaser = good.laserMatrix;
    for (int c = 0; c < 4; ++c)
    {
        singularLaser[4 + c] = 2.0 * singularLaser[c];
    }
    CMatrix4x4 notFinite = WorldMatrix();
    notFinite[5] = std::nan("");
    // A plane point far beyond the target's distance: no turn of the plane reaches the target.
    SLaser unreachable = good;
    unreachable.point[0] = 1000.0;
    SLaser noDirection = good;
    noDirection.dirB = {0.0, 0.0, 0.0, 0.0};
    SLaser singular = good;
    singular.laserMatrix = singularLaser;

    struct SCase
    {
        const char* name;
        SLaser laser;
        CMatrix4x4 world;
    };
    const SCase cases[] = {
        {"zero world matrix", good, CMatrix4x4{}},
        {"world matrix not finite", good, notFinite},
        {"singular laser matrix", singular, WorldMatrix()},
        {"plane out of reach", unreachable, WorldMatrix()},
        {"no second direction", noDirection, WorldMatrix()},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CLaserPlane> plane = NewPlane(10000);
        plane->SetHomePosition(42);
        EXPECT_EQ(SetLaser(*plane, c.laser, c.world), 0);
        EXPECT_EQ(plane->GetHomePosition(), 0);
        CVector4 out[6];
        plane->GetGeometry(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                           out[5].data());
        EXPECT_EQ(out[4], c.laser.point);
    }
}

TEST(LaserPlaneTest, MissingArgumentFailsAndLeavesThePlaneAsItWas)
{
    const SLaser laser = LaserAtHome(0.3);
    const CMatrix4x4 world = WorldMatrix();
    for (int missing = 0; missing < 8; ++missing)
    {
        SCOPED_TRACE(missing);
        CRefPtr<CLaserPlane> plane = NewPlane(10000);
        const double* arguments[8] = {laser.dirA.data(), laser.dirA.data(),       laser.dirB.data(),
                                      laser.dirB.data(), laser.point.data(),      laser.point.data(),
                                      world.data(),      laser.laserMatrix.data()};
        arguments[missing] = nullptr;
        try
        {
            plane->SetGeometry(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                               arguments[5], arguments[6], arguments[7]);
            ADD_FAILURE() << "no error";
        }
        catch (CError* raw)
        {
            std::unique_ptr<CError> error(raw);
            EXPECT_STREQ(error->GetKey(), "CLaserPlaneError");
            EXPECT_STREQ(error->GetMessage(), "Unable to set the laser plane's geometry.");
            ASSERT_NE(error->GetInnerError(), nullptr);
            EXPECT_STREQ(error->GetInnerError()->GetKey(), "CNullPointerError");
        }
        CVector4 out[6];
        plane->GetGeometry(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                           out[5].data());
        EXPECT_EQ(out[2], (CVector4{0.0, 0.0, 0.0, 0.0}));
        EXPECT_EQ(out[4], (CVector4{0.0, 0.0, 0.0, 1.0}));
    }
}

TEST(LaserPlaneTest, GetGeometryWithAMissingTargetWritesNothing)
{
    CRefPtr<CLaserPlane> plane = NewPlane(10000);
    SetLaser(*plane, LaserAtHome(0.3), WorldMatrix());
    for (int missing = 0; missing < 6; ++missing)
    {
        SCOPED_TRACE(missing);
        CVector4 out[6] = {};
        double* targets[6] = {out[0].data(), out[1].data(), out[2].data(),
                              out[3].data(), out[4].data(), out[5].data()};
        targets[missing] = nullptr;
        try
        {
            plane->GetGeometry(targets[0], targets[1], targets[2], targets[3], targets[4], targets[5]);
            ADD_FAILURE() << "no error";
        }
        catch (CError* raw)
        {
            std::unique_ptr<CError> error(raw);
            EXPECT_STREQ(error->GetKey(), "CLaserPlaneError");
            EXPECT_STREQ(error->GetMessage(), "Unable to get the laser plane's geometry.");
        }
        for (const CVector4& vector : out)
        {
            EXPECT_EQ(vector, (CVector4{}));
        }
    }
}
