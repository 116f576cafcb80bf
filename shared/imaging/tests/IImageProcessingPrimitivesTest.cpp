#include "shared/imaging/IImageProcessingPrimitives.h"

#include "shared/imaging/tests/PrimitivesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using IP = IImageProcessingPrimitives;

namespace
{
// A small image of T with a row step larger than its rows, so that steps are honoured.
template <class T> struct SImage
{
    SImage(int w, int h, int c = 1, T fill = T()) : width(w), height(h), channels(c), stride(w * c + 3)
    {
        data.assign(static_cast<std::size_t>(stride) * h, fill);
    }
    T& At(int x, int y, int c = 0) { return data[static_cast<std::size_t>(y) * stride + x * channels + c]; }
    T* Data() { return data.data(); }
    int Step() const { return stride * static_cast<int>(sizeof(T)); }

    int width, height, channels, stride;
    std::vector<T> data;
};

TEST(ImageProcessingPrimitivesTest, ScalesEightBitsToSixteenAndBack)
{
    struct SCase
    {
        std::uint16_t wide;
        std::uint8_t narrow;
    };
    for (const SCase& c :
         {SCase{65535, 255}, SCase{65280, 254}, SCase{32768, 128}, SCase{128, 1}, SCase{127, 0}})
    {
        std::uint8_t out = 99;
        IP::ScaleBufferFromTypeToType(&c.wide, 2, &out, 1, 1, 1, 0);
        EXPECT_EQ(out, c.narrow) << c.wide;
    }
    for (const SCase& c : {SCase{0, 0}, SCase{257, 1}, SCase{65535, 255}})
    {
        std::uint16_t out = 99;
        IP::ScaleBufferFromTypeToType(&c.narrow, 1, &out, 2, 1, 1, 0);
        EXPECT_EQ(out, c.wide) << int(c.narrow);
    }
}

// Every 16-bit value: src / 257 rounded to nearest, except 257k + 128 (k < 128), which gives k + 1.
TEST(ImageProcessingPrimitivesTest, SixteenToEightBitsFollowsTheRuleForEveryValue)
{
    std::vector<std::uint16_t> wide(65536);
    for (int v = 0; v < 65536; ++v)
    {
        wide[v] = static_cast<std::uint16_t>(v);
    }
    std::vector<std::uint8_t> narrow(65536);
    IP::ScaleBufferFromTypeToType(wide.data(), 512, narrow.data(), 256, 256, 256, 0);
    for (int v = 0; v < 65536; ++v)
    {
        const int k = v / 257;
        const int expected = (v % 257 == 128 && k < 128) ? k + 1 : static_cast<int>(std::lround(v / 257.0));
        ASSERT_EQ(narrow[v], expected) << v;
    }
}

TEST(ImageProcessingPrimitivesTest, ColorTwistRoundsToEvenAndClamps)
{
    const float identityHalf[3][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f}};
    std::uint8_t p0[] = {2, 3, 255}, p1[] = {2, 3, 255}, p2[] = {2, 3, 255};
    std::uint8_t* planes[] = {p0, p1, p2};
    IP::ColorTwistPlanarI(planes, 3, 3, 1, identityHalf);
    EXPECT_EQ(p0[0], 2);
    EXPECT_EQ(p1[1], 4);
    EXPECT_EQ(p2[2], 255);

    // Rows are results, columns inputs: a channel swap with an offset that drives one below 0.
    const float swap[3][4] = {{0, 0, 1, 0}, {1, 0, 0, -20}, {0, 1, 0, 0}};
    std::uint16_t a = 10, b = 20, c = 65535;
    std::uint16_t* wide[] = {&a, &b, &c};
    IP::ColorTwistPlanarI(wide, 2, 1, 1, swap);
    EXPECT_EQ(a, 65535);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 20);
}

class ResizeInvariantTest : public testing::TestWithParam<int>
{
};

TEST_P(ResizeInvariantTest, KeepsConstantImagesConstant)
{
    SImage<std::uint8_t> src(7, 5, 3);
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 7; ++x)
        {
            src.At(x, y, 0) = 10;
            src.At(x, y, 1) = 128;
            src.At(x, y, 2) = 255;
        }
    }
    for (auto [w, h] : {std::pair{13, 9}, std::pair{3, 2}, std::pair{7, 5}})
    {
        SImage<std::uint8_t> dst(w, h, 3, 0);
        IP::ResizeImage(src.Data(), 7, 5, src.Step(), {0, 0, 7, 5}, dst.Data(), dst.Step(), w, h, w / 7.0,
                        h / 5.0, GetParam(), 3);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                ASSERT_EQ(dst.At(x, y, 0), 10);
                ASSERT_EQ(dst.At(x, y, 1), 128);
                ASSERT_EQ(dst.At(x, y, 2), 255);
            }
        }
    }
}

TEST_P(ResizeInvariantTest, IdentityFactorGivesTheSameImage)
{
    std::mt19937 random(7);
    SImage<std::uint8_t> src(9, 6, 4);
    for (auto& v : src.data)
    {
        v = static_cast<std::uint8_t>(random());
    }
    SImage<std::uint8_t> dst(9, 6, 4, 0);
    IP::ResizeImage(src.Data(), 9, 6, src.Step(), {0, 0, 9, 6}, dst.Data(), dst.Step(), 9, 6, 1.0, 1.0,
                    GetParam(), 4);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 36; ++x)
        {
            ASSERT_EQ(dst.At(0, y, x), src.At(0, y, x));
        }
    }
}

TEST_P(ResizeInvariantTest, RampsStayMonotonic)
{
    SImage<float> src(8, 4);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            src.At(x, y) = static_cast<float>(x * 30 + y);
        }
    }
    for (auto [w, h] : {std::pair{23, 11}, std::pair{5, 3}})
    {
        SImage<float> dst(w, h);
        IP::ResizeImage(src.Data(), 8, 4, src.Step(), {0, 0, 8, 4}, dst.Data(), dst.Step(), w, h, w / 8.0,
                        h / 4.0, GetParam());
        for (int y = 0; y < h; ++y)
        {
            for (int x = 1; x < w; ++x)
            {
                ASSERT_GE(dst.At(x, y), dst.At(x - 1, y)) << x << "," << y;
            }
        }
        for (int x = 0; x < w; ++x)
        {
            for (int y = 1; y < h; ++y)
            {
                ASSERT_GE(dst.At(x, y), dst.At(x, y - 1)) << x << "," << y;
            }
        }
    }
}

// The source rectangle limits what is read: pixels around it never leak in.
TEST_P(ResizeInvariantTest, ReadsOnlyTheSourceRectangle)
{
    SImage<std::uint8_t> src(10, 10, 1, 200);
    for (int y = 3; y < 7; ++y)
    {
        for (int x = 2; x < 6; ++x)
        {
            src.At(x, y) = 50;
        }
    }
    SImage<std::uint8_t> dst(9, 5, 1, 0);
    IP::ResizeImage(src.Data(), 10, 10, src.Step(), {2, 3, 4, 4}, dst.Data(), dst.Step(), 9, 5, 9 / 4.0,
                    5 / 4.0, GetParam(), 1);
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 9; ++x)
        {
            ASSERT_EQ(dst.At(x, y), 50) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Interpolations, ResizeInvariantTest,
                         testing::Values(IP::kInterpolationNearest, IP::kInterpolationLinear,
                                         IP::kInterpolationCubic));

TEST(ImageProcessingPrimitivesTest, MirrorsAboutEitherAxisKeepingPixelsWhole)
{
    SImage<std::uint8_t> image(3, 2, 3);
    for (int i = 0; i < 18; ++i)
    {
        image.At(0, i / 9, i % 9) = static_cast<std::uint8_t>(i);
    }
    IP::MirrorImage(image.Data(), image.Step(), 3, 2, IP::kAxisVertical, 3);
    EXPECT_EQ(image.At(0, 0, 0), 6);
    EXPECT_EQ(image.At(0, 0, 2), 8);
    EXPECT_EQ(image.At(1, 0, 1), 4);
    EXPECT_EQ(image.At(2, 1, 0), 9);
    IP::MirrorImage(image.Data(), image.Step(), 3, 2, IP::kAxisHorizontal, 3);
    EXPECT_EQ(image.At(0, 0, 0), 15);
    EXPECT_EQ(image.At(0, 1, 0), 6);

    SImage<float> floats(1, 3);
    floats.At(0, 0) = 1;
    floats.At(0, 2) = 3;
    IP::MirrorImage(floats.Data(), floats.Step(), 1, 3, IP::kAxisHorizontal);
    EXPECT_EQ(floats.At(0, 0), 3);
    EXPECT_EQ(floats.At(0, 2), 1);
}

TEST(ImageProcessingPrimitivesTest, HistogramCountsBetweenEvenLevels)
{
    SImage<std::uint8_t> image(4, 2);
    const std::uint8_t values[] = {0, 63, 64, 100, 128, 191, 192, 255};
    for (int i = 0; i < 8; ++i)
    {
        image.At(i % 4, i / 4) = values[i];
    }
    std::int32_t levels[5];
    std::int32_t histogram[4];
    IP::ComputeHistogramEven(image.Data(), image.Step(), 4, 2, histogram, levels, 5, 0, 256);
    EXPECT_EQ(std::vector<std::int32_t>(levels, levels + 5),
              (std::vector<std::int32_t>{0, 64, 128, 192, 256}));
    EXPECT_EQ(std::vector<std::int32_t>(histogram, histogram + 4), (std::vector<std::int32_t>{2, 2, 2, 2}));
}

TEST(ImageProcessingPrimitivesTest, StatisticsOfImages)
{
    SImage<std::uint8_t> bytes(2, 1);
    bytes.At(1, 0) = 255;
    double mean = 0;
    IP::ComputeImageMean(bytes.Data(), bytes.Step(), 2, 1, &mean);
    EXPECT_EQ(mean, 127.5);
    std::uint8_t extreme = 0;
    IP::FindMaxValue(bytes.Data(), bytes.Step(), 2, 1, &extreme);
    EXPECT_EQ(extreme, 255);
    IP::FindMinValue(bytes.Data(), bytes.Step(), 2, 1, &extreme);
    EXPECT_EQ(extreme, 0);

    SImage<float> floats(2, 2);
    floats.At(0, 0) = 1;
    floats.At(1, 0) = 3;
    floats.At(0, 1) = 1;
    floats.At(1, 1) = 3;
    double sd = 0;
    IP::ComputeImageMeanAndStdDev(floats.Data(), floats.Step(), 2, 2, &mean, &sd);
    EXPECT_EQ(mean, 2.0);
    EXPECT_EQ(sd, 1.0);
}

TEST(ImageProcessingPrimitivesTest, ScaledImageArithmetic)
{
    SImage<std::uint8_t> bytes(2, 2, 1, 10);
    bytes.At(1, 1) = 30;
    SImage<std::uint8_t> out(2, 2);
    IP::SubConstant(bytes.Data(), bytes.Step(), 20, out.Data(), out.Step(), 2, 2, 0);
    EXPECT_EQ(out.At(0, 0), 0);
    EXPECT_EQ(out.At(1, 1), 10);
    IP::SubConstantInPlace(7, bytes.Data(), bytes.Step(), 2, 2, 1);
    EXPECT_EQ(bytes.At(0, 0), 2);  // 3 / 2 = 1.5 rounds to 2
    EXPECT_EQ(bytes.At(1, 1), 12); // 23 / 2 = 11.5 rounds to 12

    SImage<std::int16_t> shorts(2, 1, 1, 1000);
    SImage<std::int16_t> sum(2, 1, 1, 32000);
    IP::AddTwoImagesInPlace(shorts.Data(), shorts.Step(), sum.Data(), sum.Step(), 2, 1, 0);
    EXPECT_EQ(sum.At(0, 0), 32767);
    IP::MultiplyWithConstantInPlace(std::int16_t{-3}, shorts.Data(), shorts.Step(), 2, 1, 1);
    EXPECT_EQ(shorts.At(0, 0), -1500);

    SImage<std::uint16_t> wide(2, 1, 1, 255);
    IP::MultiplyWithConstantInPlace(std::uint16_t{128}, wide.Data(), wide.Step(), 2, 1, 0);
    EXPECT_EQ(wide.At(1, 0), 32640);
    wide.At(0, 0) = 0x8001;
    IP::LeftShiftInPlace(1, wide.Data(), wide.Step(), 1, 1);
    EXPECT_EQ(wide.At(0, 0), 2);
}

TEST(ImageProcessingPrimitivesTest, ChannelCopiesInterleaveAndSplit)
{
    SImage<std::uint8_t> r(2, 2, 1, 1), g(2, 2, 1, 2), b(2, 2, 1, 3);
    const std::uint8_t* planes[] = {r.Data(), g.Data(), b.Data()};
    SImage<std::uint8_t> rgb(2, 2, 3);
    IP::CopyToSelectedChannel(planes, r.Step(), rgb.Data(), rgb.Step(), 2, 2, 3);
    EXPECT_EQ(rgb.At(1, 1, 0), 1);
    EXPECT_EQ(rgb.At(1, 1, 1), 2);
    EXPECT_EQ(rgb.At(1, 1, 2), 3);

    SImage<std::uint8_t> green(2, 2);
    IP::CopySelectedChannel(rgb.Data() + 1, rgb.Step(), green.Data(), green.Step(), 2, 2);
    EXPECT_EQ(green.At(1, 1), 2);
    green.At(0, 1) = 77;
    IP::CopyToSelectedChannel(green.Data(), green.Step(), rgb.Data() + 2, rgb.Step(), 2, 2);
    EXPECT_EQ(rgb.At(0, 1, 2), 77);
    EXPECT_EQ(rgb.At(0, 1, 1), 2);
}

TEST(ImageProcessingPrimitivesTest, ConversionsSaturateAndTruncate)
{
    SImage<std::uint16_t> wide(2, 1);
    wide.At(0, 0) = 300;
    wide.At(1, 0) = 12;
    SImage<std::uint8_t> narrow(2, 1);
    IP::ConvertBufferFromTypeToType(wide.Data(), wide.Step(), narrow.Data(), narrow.Step(), 2, 1);
    EXPECT_EQ(narrow.At(0, 0), 255);
    EXPECT_EQ(narrow.At(1, 0), 12);

    SImage<float> floats(2, 1);
    floats.At(0, 0) = 1.9f;
    floats.At(1, 0) = -4.0f;
    IP::ConvertBufferFromTypeToType(floats.Data(), floats.Step(), narrow.Data(), narrow.Step(), 2, 1, 0);
    EXPECT_EQ(narrow.At(0, 0), 1);
    EXPECT_EQ(narrow.At(1, 0), 0);
}

// A 3 x 3 region inside a 5 x 5 buffer: the filters read the one-pixel border.
TEST(ImageProcessingPrimitivesTest, NeighbourhoodFiltersOnAnImpulse)
{
    SImage<std::uint8_t> impulse(5, 5);
    impulse.At(2, 2) = 160;
    SImage<std::uint8_t> out(3, 3);
    const std::uint8_t* region = &impulse.At(1, 1);
    IP::FilterGauss(region, impulse.Step(), out.Data(), out.Step(), 3, 3, IP::kMask3x3);
    EXPECT_EQ(out.At(1, 1), 40);
    EXPECT_EQ(out.At(0, 1), 20);
    EXPECT_EQ(out.At(0, 0), 10);

    SImage<std::uint8_t> flat(5, 5, 1, 90);
    IP::FilterSharpen(&flat.At(1, 1), flat.Step(), out.Data(), out.Step(), 3, 3);
    EXPECT_EQ(out.At(1, 1), 90);
    IP::FilterSharpen(region, impulse.Step(), out.Data(), out.Step(), 3, 3);
    EXPECT_EQ(out.At(1, 1), 255);
    EXPECT_EQ(out.At(0, 0), 0);

    // Dilation uses the pixels as they were: a bright pixel spreads one step, not along the row.
    SImage<float> row(7, 3);
    row.At(1, 1) = 5;
    IP::DilateImageInPlace_3x3(&row.At(1, 1), row.Step(), 5, 1);
    EXPECT_EQ(row.At(1, 1), 5);
    EXPECT_EQ(row.At(2, 1), 5);
    EXPECT_EQ(row.At(3, 1), 0);
}

TEST(ImageProcessingPrimitivesTest, RowAndColumnFiltersConvolve)
{
    // src(x, y) = x + 10 y; kernel {1, 2, 3} with anchor 1 gives src(x+1) + 2 src(x) + 3 src(x-1).
    SImage<float> src(6, 6);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            src.At(x, y) = static_cast<float>(x + 10 * y);
        }
    }
    const float kernel[] = {1, 2, 3};
    SImage<float> out(4, 4);
    IP::FilterRow(&src.At(1, 1), src.Step(), out.Data(), out.Step(), 4, 4, kernel, 3, 1);
    // At region (0, 0) = source (1, 1): 12 + 2 x 11 + 3 x 10 = 64.
    EXPECT_EQ(out.At(0, 0), 64);
    IP::FilterColumn(&src.At(1, 1), src.Step(), out.Data(), out.Step(), 4, 4, kernel, 3, 1);
    // 21 + 2 x 11 + 3 x 1 = 46.
    EXPECT_EQ(out.At(0, 0), 46);

    SImage<float> product(2, 1, 1, 2);
    SImage<float> factor(2, 1, 1, 3);
    IP::SubTwoImagesInPlace(factor.Data(), factor.Step(), product.Data(), product.Step(), 2, 1);
    EXPECT_EQ(product.At(1, 0), 6);
    IP::ThresholdLTInPlace(product.Data(), product.Step(), 2, 1, 7, -1);
    EXPECT_EQ(product.At(0, 0), -1);
}

class ImageFailureTest : public testing::TestWithParam<SFailureCase>
{
};

TEST_P(ImageFailureTest, RaisesThePrimitivesErrorOfTheOperation)
{
    ExpectPrimitivesError(GetParam());
}

std::uint8_t g_pixels[64];
float g_floats[64];

std::string Image(const char* operation)
{
    return std::string("Error in IImageProcessingPrimitives::") + operation;
}
std::string Resize(int status)
{
    return "IPP Error " + std::to_string(status) + " in IImageProcessingPrimitives::ResizeImage";
}
void ResizeWith(int srcStep, SPrimitivesRect rect, std::uint8_t* dst, double factor, int interpolation,
                int channels)
{
    IP::ResizeImage(g_pixels, 4, 4, srcStep, rect, dst, 16, 4, 4, factor, factor, interpolation, channels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageFailureTest,
    testing::Values(
        SFailureCase{"SetImageZeroWidth", [] { IP::SetImage(std::uint8_t{1}, g_pixels, 8, 0, 2); },
                     Image("SetImage")},
        SFailureCase{"CopyImageShortStep", [] { IP::CopyImage(g_floats, 4, g_floats + 32, 16, 4, 2); },
                     Image("CopyImage")},
        SFailureCase{"CopyToSelectedChannelTwoChannels",
                     []
                     {
                         const std::uint8_t* planes[] = {g_pixels, g_pixels};
                         IP::CopyToSelectedChannel(planes, 4, g_pixels, 8, 4, 1, 2);
                     },
                     Image("CopyToSelectedChannel")},
        SFailureCase{"CopySelectedChannelNull",
                     [] { IP::CopySelectedChannel(nullptr, 12, g_pixels, 4, 4, 1); },
                     Image("CopySelectedChannel")},
        SFailureCase{"ScaleNullDestination",
                     [] {
                         IP::ScaleBufferFromTypeToType(g_pixels, 4, static_cast<std::uint16_t*>(nullptr), 8,
                                                       4, 1, 0);
                     },
                     Image("ScaleBufferFromTypeToType")},
        SFailureCase{"HistogramOneLevel",
                     []
                     {
                         std::int32_t levels[1], histogram[1];
                         IP::ComputeHistogramEven(g_pixels, 4, 4, 1, histogram, levels, 1, 0, 256);
                     },
                     Image("ComputeHistogramEven")},
        SFailureCase{"MirrorUnknownAxis", [] { IP::MirrorImage(g_pixels, 12, 4, 1, 2, 3); },
                     Image("MirrorImage")},
        SFailureCase{"GaussUnknownMask", [] { IP::FilterGauss(g_pixels + 9, 8, g_pixels, 8, 2, 2, 44); },
                     Image("FilterGauss")},
        SFailureCase{"TwistNullPlane",
                     []
                     {
                         std::uint8_t* planes[] = {g_pixels, nullptr, g_pixels};
                         const float twist[3][4] = {};
                         IP::ColorTwistPlanarI(planes, 4, 4, 1, twist);
                     },
                     Image("ColorTwistPlanarI")},
        SFailureCase{"FilterRowAnchorOutside",
                     []
                     {
                         const float kernel[] = {1, 1, 1};
                         IP::FilterRow(g_floats + 1, 32, g_floats + 16, 32, 4, 1, kernel, 3, 3);
                     },
                     Image("FilterRow")},
        SFailureCase{"ShiftNegative",
                     []
                     {
                         std::uint16_t v[4] = {};
                         IP::LeftShiftInPlace(-1, v, 8, 4, 1);
                     },
                     Image("LeftShiftInPlace")},
        SFailureCase{"ProductNullSource", [] { IP::SubTwoImagesInPlace(nullptr, 16, g_floats, 16, 4, 1); },
                     Image("SubTwoImagesInPlace")},
        SFailureCase{"DilateZeroHeight", [] { IP::DilateImageInPlace_3x3(g_floats + 9, 32, 2, 0); },
                     Image("DilateImageInPlace_3x3")},
        SFailureCase{"ScaledOutOfRange", [] { IP::SubConstantInPlace(1, g_pixels, 4, 4, 1, -32); },
                     Image("SubConstantInPlace")},
        SFailureCase{"ResizeNullDestination",
                     [] {
                         ResizeWith(4, {0, 0, 4, 4}, nullptr, 1.0, 4, 1);
                     },
                     Resize(-8)},
        SFailureCase{"ResizeRectangleOutside",
                     [] {
                         ResizeWith(4, {1, 0, 4, 4}, g_pixels, 1.0, 4, 1);
                     },
                     Resize(-6)},
        SFailureCase{"ResizeShortStep",
                     [] {
                         ResizeWith(3, {0, 0, 4, 4}, g_pixels, 1.0, 4, 1);
                     },
                     Resize(-14)},
        SFailureCase{"ResizeZeroFactor",
                     [] {
                         ResizeWith(4, {0, 0, 4, 4}, g_pixels, 0.0, 4, 1);
                     },
                     Resize(-23)},
        SFailureCase{"ResizeUnknownInterpolation",
                     [] {
                         ResizeWith(4, {0, 0, 4, 4}, g_pixels, 1.0, 3, 1);
                     },
                     Resize(-22)},
        SFailureCase{"ResizeTwoChannels",
                     [] {
                         ResizeWith(8, {0, 0, 4, 4}, g_pixels, 1.0, 4, 2);
                     },
                     Resize(-53)}),
    PrintFailureCase);
} // namespace
