#include "dataprocessing/textureprocessing/DataAverager.h"

#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
// One pixel across several frames and the average it must give.
template <class T> struct AverageCase
{
    std::vector<T> pixel;
    T average;
};

template <class T> T AverageOfOnePixel(const std::vector<T>& pixel)
{
    CDataAverager<T> averager;
    for (T value : pixel)
    {
        EXPECT_TRUE(averager.Add(&value, 1));
    }
    T out = 0;
    averager.GetAverage(&out);
    return out;
}

TEST(DataAveragerTest, EightBitAverageIsTruncatedTowardZero)
{
    const std::vector<AverageCase<std::uint8_t>> cases = {
        {{10, 11, 11}, 10}, {{255, 255, 254}, 254}, {{0, 1}, 0}, {{7}, 7}, {{255, 255, 255}, 255}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.average, AverageOfOnePixel(c.pixel)) << "first value " << int(c.pixel.front());
    }
}

TEST(DataAveragerTest, SixteenBitAverageKeepsTheFullRange)
{
    const std::vector<AverageCase<std::uint16_t>> cases = {
        {{1000, 1001, 1001}, 1000}, {{65535, 65535, 65534}, 65534}, {{256, 511}, 383}, {{65535}, 65535}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.average, AverageOfOnePixel(c.pixel)) << "first value " << c.pixel.front();
    }
}

TEST(DataAveragerTest, FloatAverageIsNotRounded)
{
    CDataAverager<std::uint8_t> averager;
    const std::uint8_t frames[2][3] = {{1, 0, 255}, {2, 255, 254}};
    for (const auto& frame : frames)
    {
        ASSERT_TRUE(averager.Add(frame, 3));
    }
    std::vector<float> out(3, -1.0f);
    averager.GetFloatAverage(out.data());
    EXPECT_EQ((std::vector<float>{1.5f, 127.5f, 254.5f}), out);
}

TEST(DataAveragerTest, NoFrameLeavesTheOutputAlone)
{
    CDataAverager<std::uint8_t> averager;
    std::uint8_t out = 42;
    averager.GetAverage(&out);
    float floatOut = 42.0f;
    averager.GetFloatAverage(&floatOut);
    EXPECT_EQ(42, out);
    EXPECT_EQ(42.0f, floatOut);
}

// Frames longer than one summing chunk with the largest samples: a total kept too narrow would wrap.
TEST(DataAveragerTest, LongSixteenBitFramesKeepExactMeans)
{
    const std::uint32_t size = 200000;
    const std::vector<std::uint16_t> bright(size, 65535);
    std::vector<std::uint16_t> ramp(size);
    for (std::uint32_t i = 0; i < size; ++i)
    {
        ramp[i] = static_cast<std::uint16_t>(i % 2 == 0 ? 65535 : 65533);
    }
    CDataAverager<std::uint16_t> averager;
    ASSERT_TRUE(averager.Add(bright.data(), size));
    ASSERT_TRUE(averager.Add(ramp.data(), size));
    EXPECT_EQ((std::vector<float>{65535.0f, 65534.0f}), averager.GetFrameMeans());
    std::vector<std::uint16_t> out(size);
    averager.GetAverage(out.data());
    EXPECT_EQ(65535, out[size - 2]);
    EXPECT_EQ(65534, out[size - 1]);
}

struct OutlierCase
{
    std::vector<std::uint8_t> frameMeans;
    bool outlier;
};

TEST(DataAveragerTest, OutlierFrameLiesBeyondThreeStandardDeviations)
{
    std::vector<std::uint8_t> tenAndOne(10, 100);
    tenAndOne.push_back(200);
    std::vector<std::uint8_t> nearlyFlat(10, 50);
    nearlyFlat.push_back(53);
    const std::vector<OutlierCase> cases = {
        {{100, 101, 100, 160}, false}, // m + 3s ≈ 204.8
        {tenAndOne, true},             // m + 3s ≈ 199.5
        {{50, 50, 50}, false},         // s = 0 is taken as 1
        {nearlyFlat, false},           // s ≈ 0.90 is taken as 1: 53 lies inside m + 3 ≈ 53.27
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        CDataAverager<std::uint8_t> averager;
        for (std::uint8_t value : cases[i].frameMeans)
        {
            ASSERT_TRUE(averager.Add(&value, 1));
        }
        EXPECT_EQ(cases[i].outlier, averager.HasOutlierFrame()) << "case " << i;
    }
}

TEST(DataAveragerTest, OutlierTestNeedsTwoFrames)
{
    CDataAverager<std::uint8_t> averager;
    const std::uint8_t value = 9;
    std::vector<std::string> failures;
    for (int frames = 0; frames < 2; ++frames)
    {
        const auto error = Raised<CPerformancePrimitivesError>([&] { (void)averager.HasOutlierFrame(); });
        failures.push_back(error ? error->GetMessage() : "");
        ASSERT_TRUE(averager.Add(&value, 1));
    }
    EXPECT_EQ((std::vector<std::string>{"Error in ISignalProcessingPrimitives::Mean",
                                        "Error in ISignalProcessingPrimitives::StdDev"}),
              failures);
}

struct MisuseCase
{
    const char* what;
    std::function<void(CDataAverager<std::uint8_t>&)> call;
    const char* message;
};

TEST(DataAveragerTest, MisuseIsRefused)
{
    const std::uint8_t frame[4] = {1, 2, 3, 4};
    const std::vector<MisuseCase> cases = {
        {"null data", [&](auto& a) { a.Add(nullptr, 4); }, "NULL data pointer"},
        {"zero size", [&](auto& a) { a.Add(frame, 0); }, "Zero size data"},
        {"other size", [&](auto& a) { a.Add(frame, 3); }, "Data is of different size. Use Clear() to reset"},
        {"other size after Clear",
         [&](auto& a)
         {
             a.Clear();
             a.Add(frame, 3);
         },
         "Data is of different size. Use Clear() to reset"},
    };
    for (const MisuseCase& c : cases)
    {
        CDataAverager<std::uint8_t> averager;
        ASSERT_TRUE(averager.Add(frame, 4));
        const auto error = Raised<CDataAveragerError>([&] { c.call(averager); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_STREQ(c.message, error->GetMessage()) << c.what;
        EXPECT_STREQ("CDataAveragerError", error->GetKey());
        EXPECT_EQ(c.what == std::string("other size after Clear") ? 0u : 1u, averager.GetCount()) << c.what;
    }
}

TEST(DataAveragerTest, ClearKeepsTheSizeAndReleaseFreesIt)
{
    const std::uint8_t frame[4] = {8, 8, 8, 8};
    CDataAverager<std::uint8_t> averager;
    ASSERT_TRUE(averager.Add(frame, 4));
    ASSERT_TRUE(averager.Add(frame, 4));
    averager.Clear();
    EXPECT_EQ(0u, averager.GetCount());
    EXPECT_EQ(4u, averager.GetSize());
    EXPECT_TRUE(averager.HasBuffers());
    EXPECT_TRUE(averager.GetFrameMeans().empty());

    // The sum starts again from zero after Clear.
    const std::uint8_t other[4] = {2, 2, 2, 2};
    ASSERT_TRUE(averager.Add(other, 4));
    std::uint8_t out[4] = {};
    averager.GetAverage(out);
    EXPECT_EQ(2, out[3]);

    averager.Release();
    EXPECT_EQ(0u, averager.GetSize());
    EXPECT_FALSE(averager.HasBuffers());
    EXPECT_TRUE(averager.Add(other, 3));
    EXPECT_EQ(3u, averager.GetSize());
}
} // namespace
