#include "shared/system/TypeConvert.h"

#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string RangeErrorOf(const std::function<void()>& call)
{
    const std::unique_ptr<CTypeRangeError> error = Raised<CTypeRangeError>(call);
    if (!error)
    {
        return {};
    }
    EXPECT_STREQ("CTypeRangeError", error->GetKey());
    return error->GetMessage();
}

TEST(TypeConvertTest, ToUINTTruncatesTowardZero)
{
    EXPECT_EQ(0u, ToUINT(0.0, true));
    EXPECT_EQ(3u, ToUINT(3.99, true));
    EXPECT_EQ(3u, ToUINT(3.7f, true));
    EXPECT_EQ(4294967295u, ToUINT(4294967295.0, true));
    EXPECT_EQ(16777216u, ToUINT(16777216.0f, true));
}

TEST(TypeConvertTest, ToUINTOutOfRangeRaisesWhenAsked)
{
    EXPECT_EQ("Range error converting (   -0.50) to UINT.", RangeErrorOf([] { (void)ToUINT(-0.5, true); }));
    EXPECT_EQ("Range error converting (4294967296.00) to UINT.",
              RangeErrorOf([] { (void)ToUINT(4294967296.0, true); }));
    EXPECT_EQ("Range error converting (   -2.00) to UINT.", RangeErrorOf([] { (void)ToUINT(-2.0f, true); }));
    EXPECT_FALSE(RangeErrorOf([] { (void)ToUINT(kNaN, true); }).empty());
}

TEST(TypeConvertTest, ToUINTOutOfRangeClampsWhenNotAsked)
{
    EXPECT_EQ(0u, ToUINT(-5.0, false));
    EXPECT_EQ(4294967295u, ToUINT(5e10, false));
    EXPECT_EQ(4294967295u, ToUINT(std::numeric_limits<float>::infinity(), false));
    EXPECT_EQ(0u, ToUINT(kNaN, false));
}

TEST(TypeConvertTest, ToBYTEChecksTheByteRange)
{
    EXPECT_EQ(255u, ToBYTE(255.0, true));
    EXPECT_EQ(7u, ToBYTE(7.9, true));
    EXPECT_EQ("Range error converting (  300.00) to BYTE.", RangeErrorOf([] { (void)ToBYTE(300.0, true); }));
    EXPECT_EQ("Range error converting (   -1.00) to BYTE.", RangeErrorOf([] { (void)ToBYTE(-1.0, true); }));
    EXPECT_EQ(255u, ToBYTE(300.0, false));
    EXPECT_EQ(0u, ToBYTE(-1.0, false));
}
} // namespace

TEST(TypeConvertTest, ToUSHORTAndToINTCheckTheirRanges)
{
    EXPECT_EQ(65535u, ToUSHORT(65535u, true));
    EXPECT_EQ("Range error converting (70000.00) to USHORT.",
              RangeErrorOf([] { (void)ToUSHORT(70000u, true); }));
    EXPECT_EQ(65535u, ToUSHORT(70000u, false));

    EXPECT_EQ(-3, ToINT(-3.9, true));
    EXPECT_EQ(2147483647, ToINT(2147483647.0, true));
    EXPECT_EQ(-2147483647 - 1, ToINT(-2147483648.0, true));
    EXPECT_FALSE(RangeErrorOf([] { (void)ToINT(2147483648.0, true); }).empty());
    EXPECT_FALSE(RangeErrorOf([] { (void)ToINT(kNaN, true); }).empty());
    EXPECT_EQ(-2147483647 - 1, ToINT(-1e12, false));
    EXPECT_EQ(0, ToINT(kNaN, false));
}
