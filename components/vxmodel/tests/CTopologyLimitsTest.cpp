// The cull and debur limits of a topology generation.

#include "components/vxmodel/CTopologyLimits.h"

#include <gtest/gtest.h>

namespace
{
TEST(CTopologyLimitsTest, TheFilterRecordGivesTheCullLimits)
{
    struct Case
    {
        const char* name;
        LONG enableDecimate;
        SHORT decimation, horizontalGap;
        double angle;
        float length;
    };
    const double degrees30 = 30 * 0.017453292519943295;
    const Case cases[] = {
        {"as configured", 0, 2, 0, degrees30, 0.025f},
        {"decimation doubles the length", 1, 2, 0, degrees30, 0.05f},
        {"decimation 0 leaves it", 1, 0, 0, degrees30, 0.025f},
        {"gap 100 culls as configured", 0, 1, 100, degrees30, 0.025f},
        {"gap 101 culls nothing", 1, 2, 101, 3.141592653589793, 0.0f},
    };
    for (const Case& c : cases)
    {
        VXFilterParms parms = CScanParms().m_filter;
        parms.cull_max_triangle_degrees = 30.0f;
        parms.cull_max_triangle_length = 0.025f;
        parms.enable_decimate = c.enableDecimate;
        parms.decimation = c.decimation;
        parms.interpolate_horiz_gap = c.horizontalGap;
        const CTopologyLimits limits = CTopologyLimits::FromFilter(parms);
        EXPECT_NEAR(c.angle, limits.cullAngle, 1e-6) << c.name;
        EXPECT_FLOAT_EQ(c.length, limits.cullLength) << c.name;
    }
}

TEST(CTopologyLimitsTest, DeburRunsForALimitAboveItsThresholdOrARepeatCount)
{
    struct Case
    {
        const char* name;
        bool merged;
        double angle;
        float length;
        std::uint16_t repeat;
        bool culls, deburs;
        std::uint16_t runRepeat, runOrtho;
    };
    const Case cases[] = {
        {"length 0.0004", false, 0.0, 0.0004f, 0, false, false, 0, 5},
        {"length 0.0006", false, 0.0, 0.0006f, 0, false, true, 2, 2},
        {"length 0.002", false, 0.0, 0.002f, 0, true, true, 2, 2},
        {"angle 0.002", false, 0.002, 0.0f, 0, true, true, 2, 2},
        {"merged with limits", true, 0.002, 0.002f, 0, true, false, 0, 5},
        {"merged with a repeat count", true, 0.0, 0.0f, 3, false, true, 3, 5},
        {"a repeat count keeps its gaps", false, 0.002, 0.002f, 3, true, true, 3, 5},
    };
    for (const Case& c : cases)
    {
        const CTopologyLimits limits{c.angle, c.length};
        std::uint16_t repeat = c.repeat, ortho = 5, diag = 5;
        EXPECT_EQ(c.culls, limits.Culls()) << c.name;
        EXPECT_EQ(c.deburs, limits.Deburs(c.merged, repeat, ortho, diag)) << c.name;
        EXPECT_EQ(c.runRepeat, repeat) << c.name;
        EXPECT_EQ(c.runOrtho, ortho) << c.name;
        EXPECT_EQ(c.runOrtho, diag) << c.name;
    }
}
} // namespace
