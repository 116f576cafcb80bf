#include "framework/scan_framework/scanappframework/GridTextureLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace
{
struct SLookupCase
{
    const char* name;
    SGridFrame frame;
    std::int32_t width;
    std::int32_t height;
    std::set<std::pair<int, int>> nullCells;
    bool blocked[4];
    float u;
    float v;
    std::int32_t result;
    std::int32_t x;
    std::int32_t y;
    float weights[4];
};

const SGridFrame kScale2{0, 8, 0, 8, 2};
const SGridFrame kUnit{0, 2, 0, 2, 1};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class GridTextureLookupTest : public ::testing::TestWithParam<SLookupCase>
{
};

TEST_P(GridTextureLookupTest, WeighsTheCellsThatCoverThePixel)
{
    const SLookupCase& test = GetParam();
    const auto isNull = [&test](std::int32_t x, std::int32_t y) { return test.nullCells.count({x, y}) > 0; };
    const CGridTextureLookup<decltype(isNull)> lookup(test.frame, test.width, test.height, isNull);
    std::int32_t x = -7;
    std::int32_t y = -7;
    float weights[4];
    ASSERT_EQ(lookup.ToCells(test.u, test.v, x, y, test.blocked, weights), test.result);
    for (int corner = 0; corner < 4; ++corner)
    {
        EXPECT_FLOAT_EQ(weights[corner], test.weights[corner]) << "corner " << corner;
    }
    if (test.result > 0)
    {
        EXPECT_EQ(x, test.x);
        EXPECT_EQ(y, test.y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, GridTextureLookupTest,
    ::testing::Values(
        SLookupCase{"OnACell", kScale2, 4, 4, {}, {}, 4, 6, 1, 2, 3, {1, -1, -1, -1}},
        SLookupCase{"BetweenTwoCellsOfARow", kScale2, 4, 4, {}, {}, 5, 6, 2, 2, 3, {0.5f, 0.5f, -1, -1}},
        SLookupCase{
            "BetweenTwoCellsOfAColumn", kUnit, 2, 2, {}, {}, 1, 0.25f, 2, 1, 0, {0.75f, -1, 0.25f, -1}},
        SLookupCase{
            "BesideANullCellOfTheColumn", kUnit, 2, 2, {{1, 1}}, {}, 1, 0.25f, 0, 0, 0, {-1, -1, -1, -1}},
        SLookupCase{
            "LeftOfTheFrame", SGridFrame{10, 18, 0, 8, 2}, 4, 4, {}, {}, 5, 6, 0, 0, 0, {-1, -1, -1, -1}},
        SLookupCase{"BeyondTheGrid", kScale2, 4, 4, {}, {}, 9, 1, 0, 0, 0, {-1, -1, -1, -1}},
        SLookupCase{"NotANumber", kScale2, 4, 4, {}, {}, kNaN, 1, 0, 0, 0, {-1, -1, -1, -1}},
        SLookupCase{"UpperLeftTriangle", kUnit, 2, 2, {}, {}, 0.25f, 0.5f, 3, 0, 0, {0.25f, 0.25f, 0.5f, -1}},
        SLookupCase{
            "LowerRightTriangle", kUnit, 2, 2, {}, {}, 0.75f, 0.5f, 3, 0, 0, {-1, 0.5f, 0.25f, 0.25f}},
        SLookupCase{
            "NullCorner0FarSide", kUnit, 2, 2, {{0, 0}}, {}, 0.75f, 0.5f, 3, 0, 0, {-1, 0.5f, 0.25f, 0.25f}},
        SLookupCase{
            "NullCorner0NearSide", kUnit, 2, 2, {{0, 0}}, {}, 0.25f, 0.25f, 0, 0, 0, {-1, -1, -1, -1}},
        SLookupCase{"BlockedCorner1",
                    kUnit,
                    2,
                    2,
                    {},
                    {false, true, false, false},
                    0.25f,
                    0.5f,
                    3,
                    0,
                    0,
                    {0.5f, -1, 0.25f, 0.25f}},
        SLookupCase{"BlockedCorner2",
                    kUnit,
                    2,
                    2,
                    {},
                    {false, false, true, false},
                    0.5f,
                    0.25f,
                    3,
                    0,
                    0,
                    {0.5f, 0.25f, -1, 0.25f}},
        SLookupCase{
            "UnusableFrame", SGridFrame{0, 4, 0, 4, -1}, 4, 4, {}, {}, 1, 1, 0, 0, 0, {-1, -1, -1, -1}}),
    [](const ::testing::TestParamInfo<SLookupCase>& info) { return std::string(info.param.name); });

TEST(GridTextureLookupNearestTest, TakesTheHighestWeightedCorner)
{
    struct SCase
    {
        float u;
        float v;
        bool found;
        std::int32_t x;
        std::int32_t y;
    };
    const SCase cases[] = {
        {1, 1, true, 1, 1},    {0.75f, 0.5f, true, 1, 1}, {0.25f, 0.75f, true, 0, 1},
        {0.5f, 0, true, 1, 0}, {-1, 0, false, -1, -1},
    };
    const auto none = [](std::int32_t, std::int32_t) { return false; };
    const CGridTextureLookup<decltype(none)> lookup(kUnit, 2, 2, none);
    for (const SCase& test : cases)
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        EXPECT_EQ(lookup.ToNearestCell(test.u, test.v, x, y), test.found) << test.u << ", " << test.v;
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(test.x, test.y)) << test.u << ", " << test.v;
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_TRUE(lookup.ToCell(1, 0, x, y));
    EXPECT_FALSE(lookup.ToCell(0.5f, 0, x, y)) << "between two cells is no single cell";
}
} // namespace
