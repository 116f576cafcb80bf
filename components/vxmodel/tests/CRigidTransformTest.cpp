#include "components/vxmodel/CRigidTransform.h"
#include "components/vxmodel/CElementPosition.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

constexpr double kHalfPi = std::numbers::pi / 2.0;

void ExpectOrigin(const CRigidTransform& t, double x, double y, double z)
{
    EXPECT_NEAR(t(3, 0), x, 1e-12);
    EXPECT_NEAR(t(3, 1), y, 1e-12);
    EXPECT_NEAR(t(3, 2), z, 1e-12);
}

TEST(CRigidTransformTest, RightAnglesGiveExactAxes)
{
    const CRigidTransform t(0, 0, 0, 0, 0, kHalfPi);
    const double expected[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(t(r, c), expected[r][c]) << r << "," << c;
        }
    }
}

TEST(CRigidTransformTest, RotationOrderIsXThenYThenZAboutFixedAxes)
{
    // Quarter turns about x and then y: rows x (0, 0, -1), y (1, 0, 0), z (0, -1, 0). Taking the
    // angles in the other order would give other rows.
    const CRigidTransform t(0, 0, 0, kHalfPi, kHalfPi, 0);
    const double expected[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(t(r, c), expected[r][c]) << r << "," << c;
        }
    }
}

TEST(CRigidTransformTest, ProductAppliesThisFirst)
{
    const CRigidTransform shift(1, 0, 0, 0, 0, 0);
    const CRigidTransform turn(0, 0, 0, 0, 0, kHalfPi);
    ExpectOrigin(shift.Multiply(turn), 0, 1, 0);
    ExpectOrigin(turn.Multiply(shift), 1, 0, 0);

    const CRigidTransform identity;
    const CRigidTransform t(1, 2, 3, 0.1, 0.2, 0.3);
    for (const CRigidTransform& product : {identity.Multiply(t), t.Multiply(identity)})
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_NEAR(product(r, c), t(r, c), 1e-15);
            }
        }
    }
}

TEST(CRigidTransformTest, ProductIgnoresTheInputsWColumn)
{
    CRigidTransform a(1, 0, 0, 0, 0, 0);
    CRigidTransform b;
    a(0, 3) = 7;
    b(3, 3) = 5;
    const CRigidTransform product = a.Multiply(b);
    EXPECT_EQ(product(0, 3), 0.0);
    EXPECT_EQ(product(3, 3), 1.0);
    ExpectOrigin(product, 1, 0, 0);
}

TEST(CRigidTransformTest, NaNInAProductStaysInItsValues)
{
    CRigidTransform bad;
    bad(0, 0) = std::numeric_limits<double>::quiet_NaN();
    const CRigidTransform product = bad.Multiply(CRigidTransform(1, 2, 3, 0, 0, 0));
    EXPECT_TRUE(std::isnan(product(0, 0)));
    EXPECT_EQ(product(3, 3), 1.0);
}

TEST(CRigidTransformTest, PlaneConversionsScaleOnlyTheOrigin)
{
    VXPlane plane = IdentityPlane();
    plane.xi = 0.5f;
    plane.oi = 10.0f;
    plane.oj = -20.0f;
    CRigidTransform t;
    PlaneToRigidTransform(plane, t, 0.1f);
    EXPECT_EQ(t(0, 0), 0.5);
    EXPECT_NEAR(t(3, 0), 1.0, 1e-6);
    EXPECT_NEAR(t(3, 1), -2.0, 1e-6);
    EXPECT_EQ(t(3, 3), 1.0);

    VXPlane back{};
    RigidTransformToPlane(t, back, 10.0f);
    EXPECT_FLOAT_EQ(back.oi, 10.0f);
    EXPECT_FLOAT_EQ(back.oj, -20.0f);
    EXPECT_EQ(back.xi, 0.5f);
    EXPECT_EQ(back.ow, 1.0f);
}

TEST(CRigidTransformTest, NarrowingLeavesAFieldBeyondTheFloatRange)
{
    CRigidTransform t;
    t(0, 1) = 1e300;
    t(0, 2) = -1e300;
    t(1, 0) = std::numeric_limits<double>::quiet_NaN();
    VXPlane out = IdentityPlane();
    out.xj = 42.0f;
    out.yi = 42.0f;
    RigidTransformToPlane(t, out, 1.0f);
    EXPECT_EQ(out.xj, 42.0f);
    EXPECT_EQ(out.xk, -FLT_MAX);
    EXPECT_TRUE(std::isnan(out.yi));
}

} // namespace
