#include "shared/imaging/ISignalProcessingPrimitives.h"

#include "shared/imaging/tests/PrimitivesTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using P = ISignalProcessingPrimitives;

namespace
{
struct SValueCase
{
    const char* name;
    std::function<double()> compute;
    double expected;
};

// One element through a scaled 8-bit multiply.
double MulScaled8(int a, int value, int scale)
{
    std::uint8_t v = static_cast<std::uint8_t>(a);
    P::MulValueToArrayInPlaceScaled(static_cast<std::uint8_t>(value), &v, 1, scale);
    return v;
}
double SubScaled8(int minuend, int subtrahend, int scale)
{
    const std::uint8_t s = static_cast<std::uint8_t>(subtrahend);
    std::uint8_t d = static_cast<std::uint8_t>(minuend);
    P::SubArrayToArrayInPlaceScaled(&s, &d, 1, scale);
    return d;
}
double AddScaled8(int a, int b, int scale)
{
    const std::uint8_t x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
    std::uint8_t d = 0;
    P::AddArrayToArrayScaled(&x, &y, &d, 1, scale);
    return d;
}
double MulScaled16(int a, int value, int scale)
{
    const std::int16_t s = static_cast<std::int16_t>(a);
    std::int16_t d = 0;
    P::MulValueToArrayScaled(&s, static_cast<std::int16_t>(value), &d, 1, scale);
    return d;
}
template <class Out> double Narrowed(float value, int roundMode, int scale)
{
    Out d{};
    P::ConvertBufferFromTypeToType(&value, &d, 1, roundMode, scale);
    return d;
}

class SignalValueTest : public testing::TestWithParam<SValueCase>
{
};

TEST_P(SignalValueTest, GivesTheExactScaledRoundedSaturatedResult)
{
    EXPECT_EQ(GetParam().compute(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalValueTest,
    testing::Values(
        SValueCase{"Mul8_100x3_s1", [] { return MulScaled8(100, 3, 1); }, 150},
        SValueCase{"Mul8_200x2_saturates", [] { return MulScaled8(200, 2, 0); }, 255},
        SValueCase{"Mul8_1_5_rounds_to_even", [] { return MulScaled8(3, 1, 1); }, 2},
        SValueCase{"Mul8_2_5_rounds_to_even", [] { return MulScaled8(5, 1, 1); }, 2},
        SValueCase{"Mul8_3_5_rounds_up_to_even", [] { return MulScaled8(7, 1, 1); }, 4},
        SValueCase{"Mul8_negative_scale_multiplies", [] { return MulScaled8(3, 1, -2); }, 12},
        SValueCase{"Mul8_negative_scale_saturates", [] { return MulScaled8(100, 3, -1); }, 255},
        SValueCase{"Mul8_large_scale_gives_0", [] { return MulScaled8(255, 255, 31); }, 0},
        SValueCase{"Sub8_10_minus_20_saturates", [] { return SubScaled8(10, 20, 0); }, 0},
        SValueCase{"Sub8_first_array_is_subtrahend", [] { return SubScaled8(20, 10, 0); }, 10},
        SValueCase{"Sub8_5_5_rounds_to_even", [] { return SubScaled8(21, 10, 1); }, 6},
        SValueCase{"Add8_saturates", [] { return AddScaled8(255, 255, 1); }, 255},
        SValueCase{"Add8_0_5_rounds_to_even", [] { return AddScaled8(1, 0, 1); }, 0},
        SValueCase{"Mul16_minus_1_5_rounds_to_even", [] { return MulScaled16(-3, 1, 1); }, -2},
        SValueCase{"Mul16_minus_2_5_rounds_to_even", [] { return MulScaled16(-5, 1, 1); }, -2},
        SValueCase{"Mul16_saturates_high", [] { return MulScaled16(32767, 2, 0); }, 32767},
        SValueCase{"Mul16_saturates_low", [] { return MulScaled16(-32768, 2, 0); }, -32768},
        SValueCase{"Float_to_8u_truncates", [] { return Narrowed<std::uint8_t>(1.9f, 0, 0); }, 1},
        SValueCase{"Float_to_8u_saturates", [] { return Narrowed<std::uint8_t>(300.0f, 0, 0); }, 255},
        SValueCase{"Float_to_8u_negative_saturates", [] { return Narrowed<std::uint8_t>(-5.0f, 0, 0); }, 0},
        SValueCase{"Float_to_8u_NaN_gives_0", [] { return Narrowed<std::uint8_t>(NAN, 0, 0); }, 0},
        SValueCase{"Float_to_8u_nearest_ties_to_even", [] { return Narrowed<std::uint8_t>(2.5f, 1, 0); }, 2},
        SValueCase{"Float_to_8u_nearest_up", [] { return Narrowed<std::uint8_t>(3.5f, 1, 0); }, 4},
        SValueCase{"Float_to_16s_truncates_toward_zero", [] { return Narrowed<std::int16_t>(-3.9f, 0, 0); },
                   -3},
        SValueCase{"Float_to_16s_scaled", [] { return Narrowed<std::int16_t>(5.0f, 0, 1); }, 2},
        SValueCase{"Float_to_16u_saturates", [] { return Narrowed<std::uint16_t>(70000.0f, 0, 0); }, 65535},
        SValueCase{"Float_to_16s_with_scale_when_asked",
                   []
                   {
                       const float v = 40.0f;
                       std::int16_t d = 0;
                       P::ConvertBufferFromTypeToType(&v, &d, 1, 2, true);
                       return double(d);
                   },
                   10},
        SValueCase{"Float_to_16s_scale_ignored_unless_asked",
                   []
                   {
                       const float v = 40.0f;
                       std::int16_t d = 0;
                       P::ConvertBufferFromTypeToType(&v, &d, 1, 2, false);
                       return double(d);
                   },
                   40},
        SValueCase{"Double_to_float_clamps",
                   []
                   {
                       const double v = 1e300;
                       float d = 0;
                       P::ConvertBufferFromTypeToType(&v, &d, 1);
                       return double(d);
                   },
                   double(FLT_MAX)},
        SValueCase{"Wide_to_float",
                   []
                   {
                       const std::uint16_t v = 65535;
                       float d = 0;
                       P::ConvertBufferFromTypeToType(&v, &d, 1);
                       return double(d);
                   },
                   65535},
        SValueCase{"Add16u_saturates",
                   []
                   {
                       const std::uint16_t a = 60000, b = 10000;
                       std::uint16_t d = 0;
                       P::AddArrayToArray(&a, &b, &d, 1);
                       return double(d);
                   },
                   65535},
        SValueCase{"AddInPlace16s_saturates_low",
                   []
                   {
                       const std::int16_t a = -10000;
                       std::int16_t d = -30000;
                       P::AddArrayToArrayInPlace(&a, &d, 1);
                       return double(d);
                   },
                   -32768},
        SValueCase{"MulArrays16s_scaled",
                   []
                   {
                       const std::int16_t a = 300;
                       std::int16_t d = 300;
                       P::MulArrayToArrayInPlaceScaled(&a, &d, 1, 2);
                       return double(d);
                   },
                   22500},
        SValueCase{"RShift_16_or_more_gives_0",
                   []
                   {
                       const std::uint16_t a = 0xFFFF;
                       std::uint16_t d = 1;
                       P::RShiftArray(&a, 16, &d, 1);
                       return double(d);
                   },
                   0},
        SValueCase{"L1Norm_sums_absolute_values",
                   []
                   {
                       const std::int16_t a[] = {-3, 4, -32768};
                       float norm = 0;
                       P::L1Norm(a, 3, &norm);
                       return double(norm);
                   },
                   32775},
        SValueCase{"Mean",
                   []
                   {
                       const float a[] = {1, 2, 3, 4};
                       float mean = 0;
                       P::Mean(a, 4, &mean);
                       return double(mean);
                   },
                   2.5},
        SValueCase{"StdDev_of_constant_is_0",
                   []
                   {
                       const float a[] = {3, 3, 3};
                       float sd = -1;
                       P::StdDev(a, 3, &sd);
                       return double(sd);
                   },
                   0}),
    [](const testing::TestParamInfo<SValueCase>& info) { return std::string(info.param.name); });

// Every 8-bit value through each scale, against the rule computed in double: catches a vectorised
// body or its remainder loop that rounds differently from the rule.
TEST(SignalProcessingPrimitivesTest, ScaledMultiplyFollowsTheRuleForEveryValue)
{
    for (int scale : {0, 1, 3, 7, -1})
    {
        for (int value : {1, 3, 255})
        {
            std::vector<std::uint8_t> data(256 + 37);
            for (std::size_t i = 0; i < data.size(); ++i)
            {
                data[i] = static_cast<std::uint8_t>(i);
            }
            P::MulValueToArrayInPlaceScaled(static_cast<std::uint8_t>(value), data.data(),
                                            static_cast<int>(data.size()), scale);
            for (std::size_t i = 0; i < data.size(); ++i)
            {
                const double exact = std::ldexp(double(i % 256) * value, -scale);
                const double expected = std::clamp(std::nearbyint(exact), 0.0, 255.0);
                ASSERT_EQ(data[i], expected) << "value " << i % 256 << " x " << value << " scale " << scale;
            }
        }
    }
}

TEST(SignalProcessingPrimitivesTest, StatisticsAndIndexes)
{
    const float samples[] = {2, 4, 4, 4, 5, 5, 7, 9};
    float sd = 0;
    P::StdDev(samples, 8, &sd);
    EXPECT_NEAR(sd, std::sqrt(32.0 / 7.0), 1e-6);

    const float values[] = {1, 5, 5, 2};
    float max = 0;
    int index = -1;
    P::MaxIndex(values, 4, &max, &index);
    EXPECT_EQ(max, 5);
    EXPECT_EQ(index, 1);

    const std::int32_t ints[] = {INT_MIN, -7, 3, -3};
    std::int32_t minAbs = 0;
    P::MinAbsIndex(ints, 4, &minAbs, &index);
    EXPECT_EQ(minAbs, 3);
    EXPECT_EQ(index, 2);
}

TEST(SignalProcessingPrimitivesTest, ArrayArithmeticKeepsOperandOrder)
{
    const double a[] = {1, 2}, b[] = {5, 5};
    double d[2];
    P::SubArrayToArray(a, b, d, 2);
    EXPECT_EQ(d[0], -4);
    EXPECT_EQ(d[1], -3);

    const std::int16_t s1[] = {1, 2}, s2[] = {5, 5};
    std::int16_t d16[2];
    P::SubArrayToArray(s1, s2, d16, 2);
    EXPECT_EQ(d16[0], -4);
    EXPECT_EQ(d16[1], -3);

    float quotient[] = {6, 9};
    const float divisors[] = {2, 3};
    P::DivArrayToArrayInPlace(divisors, quotient, 2);
    EXPECT_EQ(quotient[0], 3);
    EXPECT_EQ(quotient[1], 3);

    std::uint8_t bytes[] = {1, 2, 3};
    P::FlipInPlace(bytes, 3);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);

    float levels[] = {-2, 0.5f, 7};
    P::Threshold_LT_Value_InPlace(levels, 3, 0, 100);
    EXPECT_EQ(levels[0], 100);
    EXPECT_EQ(levels[1], 0.5f);
    P::Threshold_GT_InPlace(levels, 3, 5);
    EXPECT_EQ(levels[0], 5);
    EXPECT_EQ(levels[2], 5);
}

TEST(SignalProcessingPrimitivesTest, AllocatorAlignsAndRefusesUnboundedSizes)
{
    float* buffer = P::Malloc<float>(1001);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 32, 0u);
    P::Free(buffer);
    EXPECT_EQ(P::Malloc<float>(0), nullptr);
    EXPECT_EQ(P::Malloc<double>(std::numeric_limits<std::size_t>::max() / 4), nullptr);
    EXPECT_EQ(P::MallocBytes(P::kMaxBufferBytes + 1), nullptr);
}

class SignalFailureTest : public testing::TestWithParam<SFailureCase>
{
};

TEST_P(SignalFailureTest, RaisesThePrimitivesErrorOfTheOperation)
{
    ExpectPrimitivesError(GetParam());
}

float g_floats[4] = {1, 2, 3, 4};
float g_out[4];
std::uint8_t g_bytes[4] = {1, 2, 3, 4};

std::string Signal(const char* operation)
{
    return std::string("Error in ISignalProcessingPrimitives::") + operation;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalFailureTest,
    testing::Values(SFailureCase{"SetArrayNull", [] { P::SetArray(1.0f, nullptr, 4); }, Signal("SetArray")},
                    SFailureCase{"CopyBufferZeroLength", [] { P::CopyBuffer(g_bytes, g_bytes, 0); },
                                 Signal("CopyBuffer")},
                    SFailureCase{"MeanNegativeLength", [] { P::Mean(g_floats, -1, g_out); }, Signal("Mean")},
                    SFailureCase{"MeanNullResult", [] { P::Mean(g_floats, 4, nullptr); }, Signal("Mean")},
                    SFailureCase{"StdDevOneElement", [] { P::StdDev(g_floats, 1, g_out); }, Signal("StdDev")},
                    SFailureCase{"DivValueByZero", [] { P::DivValueToArray(g_floats, 0.0f, g_out, 4); },
                                 Signal("DivValueToArray")},
                    SFailureCase{"DivValueInPlaceByZero",
                                 [] { P::DivValueToArrayInPlace(0.0, static_cast<double*>(nullptr), 4); },
                                 Signal("DivValueToArrayInPlace")},
                    SFailureCase{"DivArrayByZeroElement",
                                 []
                                 {
                                     const float divisors[] = {1, 0};
                                     float values[] = {1, 1};
                                     P::DivArrayToArrayInPlace(divisors, values, 2);
                                 },
                                 Signal("DivArrayToArrayInPlace")},
                    SFailureCase{"SquareRootOfNegative",
                                 []
                                 {
                                     const float values[] = {4, -1};
                                     P::SquareRoot(values, g_out, 2);
                                 },
                                 Signal("SquareRoot")},
                    SFailureCase{"ScaleOutOfRange",
                                 [] { P::MulValueToArrayInPlaceScaled(2, g_bytes, 4, 40); },
                                 Signal("MulValueToArrayInPlaceScaled")},
                    SFailureCase{"UnknownRoundMode",
                                 [] { P::ConvertBufferFromTypeToType(g_floats, g_bytes, 4, 2, 0); },
                                 Signal("ConvertBufferFromTypeToType")},
                    SFailureCase{"NegativeShift",
                                 []
                                 {
                                     std::uint16_t v = 1;
                                     P::RShiftArray(&v, -1, &v, 1);
                                 },
                                 Signal("RShiftArray")},
                    SFailureCase{"AbsNullSource", [] { P::Abs(nullptr, g_out, 4); }, Signal("Abs")},
                    SFailureCase{"ThresholdZeroLength", [] { P::Threshold_LT(g_floats, g_out, 0, 1, 1); },
                                 Signal("Threshold_LT")},
                    SFailureCase{"MaxIndexNullIndex", [] { P::MaxIndex(g_floats, 4, g_out, nullptr); },
                                 Signal("MaxIndex")}),
    PrintFailureCase);
} // namespace
