#include "dataprocessing/textureprocessing/MultipleLaserAnalyzer.h"

#include "framework/ui_framework/tests/OpTestSupport.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using CByteImage = CMultipleLaserAnalyzer::CByteImage;
using Chain = std::vector<std::string>;

constexpr std::int32_t kNone = INT_MAX;
constexpr std::int32_t kMasked = INT_MAX - 1;

CRefPtr<CByteImage> RedFrame(const std::vector<std::uint8_t>& pixels, std::uint32_t width)
{
    const auto height = static_cast<std::uint32_t>(pixels.size() / width);
    CRefPtr<CByteImage> image(new CByteImage(1, width, height));
    std::copy(pixels.begin(), pixels.end(), image->GetPlane(0));
    return image;
}

// An analyzer ready for red frames: both edge kinds, a frame that is not interpolated.
struct CRedAnalyzer
{
    explicit CRedAnalyzer(std::uint32_t lasers = 1, std::int32_t window = 1)
    {
        analyzer.SetMode(3);
        analyzer.SetExpectedLaserCount(lasers);
        analyzer.SetLowPassKernel(window, 1.9, false);
        analyzer.SetImagingFlags(true, 1);
    }

    // One frame; every frame moves the pan by 100 steps unless told otherwise.
    void Feed(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::int32_t start = INT_MIN,
              std::int32_t span = 0)
    {
        if (start == INT_MIN)
        {
            start = 100 * frames;
        }
        ++frames;
        analyzer.ProcessRedImage(RedFrame(pixels, width), start, start + 100, 0, span == 0 ? width : span,
                                 false, nullptr);
    }

    std::int32_t Position(std::uint32_t plane, std::int32_t type, std::size_t index)
    {
        const std::int32_t* values = analyzer.GetData()->GetPlane(plane, type);
        return values ? values[index] : -1;
    }

    CMultipleLaserAnalyzer analyzer;
    std::int32_t frames = 0;
};

// A row of width pixels at 10 with a few pixels set.
std::vector<std::uint8_t> Row(std::uint32_t width,
                              std::vector<std::pair<std::uint32_t, std::uint8_t>> set = {})
{
    std::vector<std::uint8_t> row(width, 10);
    for (auto [x, value] : set)
    {
        row[x] = value;
    }
    return row;
}

// A stripe two pixels wide moves one column per frame over a row of 64 (the large width keeps the
// ambient change small). Frame k lights columns k and k + 1 and is
// exposed from pan 100k to 100k + 100; with a window of one frame a column x of 64 is exposed at
// 100k + 100 x / 64. Column x rises in frame x - 1 and falls in frame x + 1.
TEST(MultipleLaserAnalyzerTest, SweepingStripeGivesHandComputedEdgePositions)
{
    CRedAnalyzer red;
    const std::uint32_t width = 64;
    for (std::uint32_t k = 0; k < 12; ++k)
    {
        red.Feed(Row(width, {{k, 200}, {k + 1, 200}}), width);
    }
    CRefPtr<CLaserIntersectionData> data = red.analyzer.GetData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetPanMultiplier(), 4);
    // Every frame changes two pixels by 190: 1.25 x 380 / 64.
    EXPECT_EQ(red.analyzer.GetAverageThreshold(), 7.421875f);
    for (std::uint32_t x = 2; x < 10; ++x)
    {
        // Rising (type 1): frame x - 1, (100 x / 64 + 100 (x - 1)) x 4, truncated.
        const double rise = (100.0 * x / 64 + 100.0 * (x - 1)) * 4;
        EXPECT_EQ(red.Position(0, 1, x), static_cast<std::int32_t>(rise)) << "column " << x;
        // Falling (type 2): frame x + 1.
        const double fall = (100.0 * x / 64 + 100.0 * (x + 1)) * 4;
        EXPECT_EQ(red.Position(0, 2, x), static_cast<std::int32_t>(fall)) << "column " << x;
        EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[x], 190.0f);
        EXPECT_EQ(red.analyzer.GetValuePlane(0, false)[x], 190.0f);
    }
    // Column 3 by hand: rises at (300 / 64 + 200) x 4 = 818.75, falls at (300 / 64 + 400) x 4.
    EXPECT_EQ(red.Position(0, 1, 3), 818);
    EXPECT_EQ(red.Position(0, 2, 3), 1618);
    EXPECT_EQ(red.Position(0, 1, 40), kNone);
    EXPECT_EQ(data->GetPlaneCount(), 1u);
    // Frames 1 to 11 produced output at their mid positions (4 x (100k + 50)).
    ASSERT_EQ(red.analyzer.GetPanList().size(), 11u);
    EXPECT_EQ(red.analyzer.GetPanList()[0], 600);
    EXPECT_EQ(data->GetPanPositions().size(), 11u);
    // The first frame's pair comes before the intersection data exists.
    EXPECT_EQ(data->GetFramePositions().size(), 11u);
    EXPECT_EQ(red.analyzer.GetFirstDataFrame(), 0);
    EXPECT_EQ(red.analyzer.GetLastDataFrame(), 10);
}

// A leading edge that covers a pixel over two frames: pixel 20 rises by 60, then by 120. With a
// window of three frames every frame in the window counts with its own strength. Frames are exposed
// from 100k to 100k + 100 over 64 columns, so column 20 sits at 100k + 31.25 (f = 0.3125).
TEST(MultipleLaserAnalyzerTest, TemporalWindowPlacesAnEdgeBetweenFramesByItsStrength)
{
    CRedAnalyzer red(1, 3);
    const std::uint32_t width = 64;
    const std::vector<std::uint8_t> frames[] = {Row(width),
                                                Row(width),
                                                Row(width),
                                                Row(width),
                                                Row(width, {{20, 70}}),
                                                Row(width, {{20, 190}}),
                                                Row(width, {{20, 190}})};
    for (std::size_t k = 0; k < 4; ++k)
    {
        red.Feed(frames[k], width);
        // The first frame allocates, the next two fill the window, the fourth is the first thresholded.
        EXPECT_EQ(red.analyzer.GetPanList().size(), k < 3 ? 0u : 1u) << "frame " << k;
    }
    red.Feed(frames[4], width);
    // Frame 4: window (2, 3, 4) holds 0, 0, +60: the edge is exposed in frame 4 only, at 431.25.
    EXPECT_EQ(red.Position(0, 1, 20), 1725);
    red.Feed(frames[5], width);
    // Frame 5: sum 180 beats 60 within the pan threshold; frames 4 and 5 weigh 60 and 120:
    // A = int(431.25 x 60) = 25875, then int(531.25 x 120 + 25875) = 89625; 4 x 89625 / 180 = 1991.67.
    EXPECT_EQ(red.Position(0, 1, 20), 1991);
    EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[20], 180.0f);
    // Frame 6: the window (4, 5, 6) sums to 180 again, stronger than 0.75 x 180: taken, same place.
    red.Feed(frames[6], width);
    EXPECT_EQ(red.Position(0, 1, 20), 1991);
}

TEST(MultipleLaserAnalyzerTest, FramesMovingBackwardsAreRecordedButNotProcessed)
{
    CRedAnalyzer red(1, 3);
    const std::uint32_t width = 8;
    red.Feed(Row(width), width, 0);
    red.Feed(Row(width), width, 100);
    // Against the scan direction (end = start + 100 is forward; this one stands still).
    red.analyzer.ProcessRedImage(RedFrame(Row(width, {{3, 200}}), width), 200, 200, 0, 8, false, nullptr);
    red.analyzer.ProcessRedImage(RedFrame(Row(width, {{3, 200}}), width), 300, 250, 0, 8, false, nullptr);
    CRefPtr<CLaserIntersectionData> data = red.analyzer.GetData();
    EXPECT_EQ(data->GetFramePositions(),
              (std::vector<LaserFramePosition>{{100, 200}, {200, 200}, {300, 250}}));
    EXPECT_EQ(red.Position(0, 1, 3), kNone);

    // The other direction takes decreasing positions, and a window of one frame takes every frame.
    CRedAnalyzer single(1, 1);
    single.analyzer.SetScanDirection(false);
    single.analyzer.ProcessRedImage(RedFrame(Row(width), width), 500, 400, 0, 8, false, nullptr);
    single.analyzer.ProcessRedImage(RedFrame(Row(width, {{3, 200}}), width), 400, 300, 0, 8, false, nullptr);
    // Rising edges are type 2 in this direction: (−100 x 3 / 8 + 400) x 4.
    EXPECT_EQ(single.Position(0, 2, 3), 1450);
    EXPECT_EQ(single.Position(0, 1, 3), kNone);
}

// Pixel 5 of 64 changes twice in a row, 100 pan steps apart (within the pan threshold): the second
// change replaces the first only when it is stronger than 0.75 (rising) or 1.2 (falling) times it.
TEST(MultipleLaserAnalyzerTest, SecondDetectionOfAPassageReplacesOnlyAStrongerOne)
{
    struct SCase
    {
        std::uint8_t values[3];
        std::int32_t type;
        std::int32_t position;
        float value;
    };
    // Frame 1 exposes column 5 at (100 x 5 / 64 + 100) x 4 = 431.25, frame 2 at 831.25.
    const std::vector<SCase> cases = {
        {{10, 110, 190}, 1, 831, 80.0f},  // 80 > 75
        {{10, 110, 180}, 1, 431, 100.0f}, // 70 < 75
        {{240, 140, 10}, 2, 831, 130.0f}, // 130 > 120
        {{240, 140, 30}, 2, 431, 100.0f}, // 110 < 120
    };
    for (const SCase& c : cases)
    {
        CRedAnalyzer red;
        for (std::uint8_t value : c.values)
        {
            red.Feed(Row(64, {{5, value}}), 64);
        }
        EXPECT_EQ(red.Position(0, c.type, 5), c.position) << int(c.values[2]);
        EXPECT_EQ(red.analyzer.GetValuePlane(0, c.type == 1)[5], c.value) << int(c.values[2]);
    }
}

// Three passages of a line over pixel 5, far apart in pan: rise by v1, v2, v3 (falling back to 10
// in between).
TEST(MultipleLaserAnalyzerTest, LaterPassagesFillPlanesUpToTheExpectedLaserCount)
{
    struct SCase
    {
        std::uint8_t v1, v2, v3;
        std::uint32_t lasers;
        std::uint32_t planes;
        std::vector<float> values;
    };
    const std::vector<SCase> cases = {
        {100, 90, 50, 2, 2, {100, 90}},     // weaker than both: dropped
        {100, 90, 95, 2, 2, {100, 95}},     // replaces the weaker
        {100, 90, 8, 3, 2, {100, 90}},      // below a tenth of plane 0: dropped though a plane is free
        {100, 90, 20, 3, 3, {100, 90, 20}}, // a new plane
        {50, 40, 230, 2, 2, {230, 40}},     // more than four times plane 0: takes plane 0
    };
    for (const SCase& c : cases)
    {
        CRedAnalyzer red(c.lasers);
        const std::uint8_t sequence[] = {10, std::uint8_t(10 + c.v1), 10, std::uint8_t(10 + c.v2),
                                         10, std::uint8_t(10 + c.v3)};
        for (std::size_t k = 0; k < std::size(sequence); ++k)
        {
            red.Feed(Row(64, {{5, sequence[k]}}), 64, static_cast<std::int32_t>(2000 * k));
        }
        ASSERT_EQ(red.analyzer.GetPlaneCount(), c.planes) << int(c.v3);
        for (std::uint32_t i = 0; i < c.planes; ++i)
        {
            EXPECT_EQ(red.analyzer.GetValuePlane(i, true)[5], c.values[i]) << int(c.v3) << " plane " << i;
        }
    }
}

TEST(MultipleLaserAnalyzerTest, SaturatedStreaksAreMaskedInTheFirstRisingPlane)
{
    struct SCase
    {
        bool halfResolution;
        std::uint32_t run;
        bool masked;
    };
    // Run length 26, halved to 13 on half-resolution frames; a streak must be longer.
    const std::vector<SCase> cases = {
        {true, 14, true}, {true, 13, false}, {false, 27, true}, {false, 26, false}};
    for (const SCase& c : cases)
    {
        CRedAnalyzer red;
        red.analyzer.SetImagingFlags(c.halfResolution, 1);
        std::vector<std::uint8_t> streak = Row(64, {{40, 250}});
        std::fill(streak.begin(), streak.begin() + c.run, 230);
        red.Feed(Row(64), 64);
        red.Feed(streak, 64);
        const std::int32_t first = red.Position(0, 1, 0);
        EXPECT_EQ(first == kMasked, c.masked) << c.run;
        EXPECT_EQ(red.Position(0, 1, c.run - 1) == kMasked, c.masked) << c.run;
        EXPECT_NE(red.Position(0, 1, c.run), kMasked);
        EXPECT_NE(red.Position(0, 1, 40), kNone);
    }
}

// Mode 27 trims at GetData: masks become empty (except in columns 0 and 1), and so do positions
// outside the pan window of the data frames.
TEST(MultipleLaserAnalyzerTest, TrimmingClearsMasksAndPositionsOutsideThePanWindow)
{
    CRedAnalyzer red;
    red.analyzer.SetMode(27);
    std::vector<std::uint8_t> streak = Row(64);
    std::fill(streak.begin(), streak.begin() + 30, 230);
    red.Feed(Row(64), 64);
    red.Feed(streak, 64);
    // Later rises in the streak are skipped.
    red.Feed(Row(64), 64);
    red.Feed(streak, 64);
    EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[10], 1.0e10f);
    CRefPtr<CLaserIntersectionData> data = red.analyzer.GetData();
    const std::int32_t* rising = data->GetPlane(0, 1);
    EXPECT_EQ(rising[0], kMasked);
    EXPECT_EQ(rising[1], kMasked);
    EXPECT_EQ(rising[2], kNone);
    EXPECT_EQ(rising[29], kNone);
    // The falls of frame 2 lie after the last data frame less six: outside the window.
    EXPECT_EQ(data->GetPlane(0, 2)[10], kNone);
    // Trimmed once: a second GetData leaves the planes alone.
    EXPECT_EQ(red.analyzer.GetData().Get(), data.Get());
}

TEST(MultipleLaserAnalyzerTest, FailuresNameTheirCause)
{
    struct SCase
    {
        const char* name;
        std::function<void(CMultipleLaserAnalyzer&)> call;
        Chain chain;
        std::string key;
    };
    const CRefPtr<CByteImage> frame = RedFrame(Row(4), 4);
    const CRefPtr<CBWfpImage> floatFrame(new CBWfpImage(4, 1));
    auto ready = [](CMultipleLaserAnalyzer& a)
    {
        a.SetMode(3);
        a.SetExpectedLaserCount(1);
        a.SetImagingFlags(true, 1);
    };
    auto red = [&](CMultipleLaserAnalyzer& a) { a.ProcessRedImage(frame, 0, 1, 0, 4, false, nullptr); };
    const std::string outer = "Error in processing new image.";
    const std::string key = "CMultipleLaserAnalyzerError";
    const std::vector<SCase> cases = {
        {"no laser count",
         [&](auto& a)
         {
             a.SetMode(3);
             a.SetImagingFlags(true, 1);
             red(a);
         },
         {outer, "Number of expected lasers has not been set."},
         key},
        {"other size",
         [&](auto& a)
         {
             ready(a);
             red(a);
             a.ProcessRedImage(RedFrame(Row(5), 5), 1, 2, 0, 5, false, nullptr);
         },
         {outer, "Inconsistent image size in CMultipleLaserAnalyzer::ProcessImage()"},
         key},
        {"null image",
         [&](auto& a)
         {
             ready(a);
             a.ProcessRedImage(nullptr, 0, 1, 0, 4, false, nullptr);
         },
         {outer, "Current Image not set in CMultipleLaserAnalyzer::ProcessRedImage()"},
         key},
        {"scale",
         [&](auto& a)
         {
             ready(a);
             a.SetScale(2);
             red(a);
         },
         {outer, "Scale must be 1 for RED color channel processing"},
         key},
        {"interpolated",
         [&](auto& a)
         {
             a.SetMode(3);
             a.SetExpectedLaserCount(1);
             red(a);
         },
         {outer, "Interpolated flag set to true, but data is not interpolated!"},
         key},
        {"mode without falling planes",
         [&](auto& a)
         {
             ready(a);
             a.SetMode(1);
             red(a);
         },
         {outer, "Mode 1 has no planes for the edges of RED color channel processing."},
         key},
        {"window 0",
         [&](auto& a)
         {
             ready(a);
             a.SetLowPassKernel(0, 0.0, true);
             red(a);
         },
         {outer, "Error allocating buffers in AllocRedWorkImages",
          "Temporal Low-pass filter size cannot be less than 1"},
         key},
        {"even kernel",
         [](auto& a) { a.SetLowPassKernel(4, 1.9, false); },
         {"Wrong (even) kernel size. Expected odd number."},
         key},
        {"large kernel",
         [](auto& a) { a.SetLowPassKernel(51, 1.9, false); },
         {"Kernel is way too large. Cannot process."},
         key},
        {"small sigma",
         [](auto& a) { a.SetLowPassKernel(3, 0.000001, false); },
         {"Sigma too small for low-pass kernel."},
         key},
        {"unchecked kernel", [](auto& a) { a.SetLowPassKernel(4, 0.0, true); }, {}, ""},
        {"zero size",
         [](auto& a) { a.ProcessImage(0u, 5u); },
         {"Zero image size in CMultipleLaserAnalyzer::ProcessImage()"},
         key},
        {"deprecated ProcessImage",
         [&](auto& a) { a.ProcessImage(frame, 0, 1, false); },
         {"CMultipleLaserAnalyzer::ProcessImage() is deprecated."},
         "CError"},
        {"deprecated PreprocessImage",
         [&](auto& a) { a.PreprocessImage(floatFrame); },
         {"CMultipleLaserAnalyzer::PreprocessImage() is deprecated."},
         "CError"},
        {"deprecated ProcessEdgeImage",
         [&](auto& a) { a.ProcessEdgeImage(frame, floatFrame, 0, false); },
         {"CMultipleLaserAnalyzer::ProcessEdgeImage() is deprecated."},
         "CError"},
        {"deprecated ProcessCenterStripeImage",
         [&](auto& a) { a.ProcessCenterStripeImage(frame, floatFrame, 0, false); },
         {"CMultipleLaserAnalyzer::ProcessCenterStripeImage() is deprecated."},
         "CError"},
        {"background",
         [&](auto& a) { a.SetBackgroundImage(floatFrame); },
         {"Error in setting background image.", "CMultipleLaserAnalyzer::PreprocessImage() is deprecated."},
         key},
        {"no background", [&](auto& a) { a.SetBackgroundImage(nullptr); }, {}, ""},
        // Nothing can set a background, so differencing single-pixel modes fail at their first frame.
        {"single pixel without background",
         [&](auto& a)
         {
             a.SetExpectedLaserCount(1);
             a.SetMode(25);
             a.ProcessSinglePixelImage(nullptr, floatFrame, 0, false);
         },
         {"Error in processing center stripe image.",
          "Background image not set in ProcessSinglePixelImage()"},
         key},
        {"texture divisor",
         [&](auto& a) { a.SetTextureImage(floatFrame, true, false, 0, 1); },
         {"Error in setting texture image.", "Texture divisors must not be 0 (x 0, y 1)."},
         key},
    };
    for (const SCase& c : cases)
    {
        CMultipleLaserAnalyzer analyzer;
        std::unique_ptr<CError> error = Raised([&] { c.call(analyzer); });
        EXPECT_EQ(MessageChain(error.get()), c.chain) << c.name;
        if (error)
        {
            EXPECT_EQ(std::string(error->GetKey()), c.key) << c.name;
        }
    }
}

// Texture values 0.5 (black), 10, 250 (the largest), 100 and 1: gain sqrt(min(250 / t, 25)) × 256.
TEST(MultipleLaserAnalyzerTest, TextureGainEvensOutDarkAndBrightSurfaces)
{
    const float values[] = {0.5f, 10.0f, 250.0f, 100.0f, 1.0f};
    CRefPtr<CBWfpImage> texture(new CBWfpImage(5, 1));
    std::copy(std::begin(values), std::end(values), texture->GetBuffer());
    CMultipleLaserAnalyzer analyzer;
    analyzer.SetTextureImage(texture, true, false, 1, 1);
    CRefPtr<CMultipleLaserAnalyzer::CShortImage> coefficients = analyzer.GetCoefficientImage();
    ASSERT_TRUE(coefficients);
    const std::vector<std::int16_t> expected = {0, 1280, 256, 404, 1280};
    EXPECT_EQ(std::vector<std::int16_t>(coefficients->GetPlane(0), coefficients->GetPlane(0) + 5), expected);

    // Smoothed three times (border replicated) on the gains 1, 1, 5 of one row:
    // 1, 2, 4 -> 1.25, 2.25, 3.5 -> 1.5, 2.3125, 3.1875.
    CRefPtr<CBWfpImage> row(new CBWfpImage(3, 1));
    const float rowValues[] = {250.0f, 250.0f, 10.0f};
    std::copy(std::begin(rowValues), std::end(rowValues), row->GetBuffer());
    analyzer.SetTextureImage(row, true, true, 1, 1);
    EXPECT_EQ(std::vector<std::int16_t>(analyzer.GetCoefficientImage()->GetPlane(0),
                                        analyzer.GetCoefficientImage()->GetPlane(0) + 3),
              (std::vector<std::int16_t>{384, 592, 816}));
    // Without coefficients the smoothed gain itself is kept, at the reduced size.
    CRefPtr<CBWfpImage> even(new CBWfpImage(4, 2));
    const float hundred = 100.0f;
    even->CreateImage(4, 2, &hundred);
    analyzer.SetTextureImage(even, false, false, 2, 2);
    ASSERT_TRUE(analyzer.GetGainImage());
    EXPECT_EQ(analyzer.GetGainImage()->GetWidth(), 2u);
    EXPECT_EQ(analyzer.GetGainImage()->GetHeight(), 1u);
    EXPECT_FLOAT_EQ(analyzer.GetGainImage()->GetPlane(0)[1], 1.0f);

    analyzer.SetTextureImage(nullptr, true, false, 1, 1);
    EXPECT_FALSE(analyzer.GetCoefficientImage());
}

TEST(MultipleLaserAnalyzerTest, AllBlackTextureIsReportedAndDropsTheGain)
{
    CScopedTestRegistry registry;
    CMultipleLaserAnalyzer analyzer;
    const float bright = 50.0f;
    analyzer.SetTextureImage(CRefPtr<CBWfpImage>(new CBWfpImage(2, 1, &bright)), true, false, 1, 1);
    ASSERT_TRUE(analyzer.GetCoefficientImage());
    const float dark = 0.9f;
    analyzer.SetTextureImage(CRefPtr<CBWfpImage>(new CBWfpImage(2, 1, &dark)), true, false, 1, 1);
    EXPECT_FALSE(analyzer.GetCoefficientImage());
    EXPECT_FALSE(analyzer.GetGainImage());
    ASSERT_EQ(registry.Handled().size(), 1u);
    EXPECT_EQ(registry.Handled()[0].message, "Texture image (2x1) is all black. No data.");
    EXPECT_EQ(registry.Handled()[0].topic, "Scan.BlackTexture");
    EXPECT_EQ(registry.Handled()[0].severity, 1);
}

// Gain 0 on a black texture pixel: a red rise there never reaches the threshold.
TEST(MultipleLaserAnalyzerTest, BlackTexturePixelsNeverDetect)
{
    const float hundred = 100.0f;
    CRefPtr<CBWfpImage> texture(new CBWfpImage(64, 1, &hundred));
    texture->GetBuffer()[5] = 0.5f;
    CRedAnalyzer red;
    red.analyzer.SetTextureImage(texture, true, false, 1, 1);
    red.Feed(Row(64), 64);
    red.Feed(Row(64, {{5, 200}, {6, 200}}), 64);
    EXPECT_EQ(red.Position(0, 1, 5), kNone);
    EXPECT_NE(red.Position(0, 1, 6), kNone);
    EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[6], 190.0f);
}

// A float frame of zeros with +100 at column 5 and −100 at column 9: mean 0, deviation
// sqrt(20000 / 64) = 17.68; with factor 2 the thresholds are ±36.36.
TEST(MultipleLaserAnalyzerTest, SinglePixelModesDetectAgainstTheFrameStatistics)
{
    CRefPtr<CBWfpImage> spikes(new CBWfpImage(64, 1));
    std::fill(spikes->GetBuffer(), spikes->GetBuffer() + 64, 0.0f);
    spikes->GetBuffer()[5] = 100.0f;
    spikes->GetBuffer()[9] = -100.0f;

    CMultipleLaserAnalyzer rising;
    rising.SetMode(9);
    rising.SetExpectedLaserCount(1);
    rising.SetThresholdFactor(2.0);
    rising.ProcessSinglePixelImage(nullptr, spikes, 1234, false);
    EXPECT_NEAR(rising.GetStandardDeviation(), 17.677669, 1e-5);
    CRefPtr<CLaserIntersectionData> data = rising.GetData();
    EXPECT_EQ(data->GetPlane(0, 1)[5], 1234);
    EXPECT_EQ(data->GetPlane(0, 1)[9], kNone);
    EXPECT_FALSE(data->GetPlane(0, 2));
    // No pan position is recorded, so the data frame index is that of an empty pan list.
    EXPECT_EQ(rising.GetFirstDataFrame(), -1);
    EXPECT_TRUE(rising.GetPanList().empty());

    // Mode 27 differences: the first frame only becomes the previous one (and fails for want of a
    // background); the second is detected on its difference, both ways.
    CMultipleLaserAnalyzer both;
    both.SetMode(27);
    both.SetExpectedLaserCount(1);
    both.SetThresholdFactor(2.0);
    CRefPtr<CBWfpImage> zeros(new CBWfpImage(64, 1));
    std::fill(zeros->GetBuffer(), zeros->GetBuffer() + 64, 0.0f);
    EXPECT_TRUE(Raised([&] { both.ProcessSinglePixelImage(nullptr, zeros, 0, false); }));
    both.ProcessSinglePixelImage(nullptr, spikes, 1234, false);
    data = both.GetData();
    EXPECT_EQ(data->GetPlane(0, 1)[5], 1234);
    EXPECT_EQ(data->GetPlane(0, 2)[9], 1234);
    EXPECT_EQ(both.GetValuePlane(0, false)[9], 100.0f);
}

TEST(MultipleLaserAnalyzerTest, ResetRestoresTheDefaultsButKeepsTheHandedOutData)
{
    CRedAnalyzer red;
    red.analyzer.SetPanThreshold(50);
    red.analyzer.SetStripeWidth(8);
    red.Feed(Row(8), 8);
    red.Feed(Row(8, {{3, 200}}), 8);
    CRefPtr<CLaserIntersectionData> data = red.analyzer.GetData();
    EXPECT_EQ(red.analyzer.GetPanThreshold(), 200);
    red.analyzer.Reset();
    EXPECT_EQ(red.analyzer.GetMode(), 1u);
    EXPECT_EQ(red.analyzer.GetPanThreshold(), 182);
    EXPECT_EQ(red.analyzer.GetSaturationRunLength(), 26u);
    EXPECT_EQ(red.analyzer.GetPlaneCount(), 0u);
    EXPECT_FALSE(red.analyzer.GetData());
    EXPECT_EQ(data->GetPlane(0, 1)[3], 550); // (100 x 3 / 8 + 100) x 4
}

TEST(MultipleLaserAnalyzerTest, StripeWidthClampsTheSaturationRun)
{
    struct SCase
    {
        std::uint32_t run, width, expected;
    };
    for (const SCase& c : std::vector<SCase>{{26, 20, 20}, {26, 40, 26}, {26, 200, 50}, {5, 40, 10}})
    {
        CMultipleLaserAnalyzer analyzer;
        analyzer.SetSaturationMasking(true, c.run);
        analyzer.SetStripeWidth(c.width);
        EXPECT_EQ(analyzer.GetSaturationRunLength(), c.expected) << c.width;
    }
}

// Vertical smoothing: rows 1 to height − 2 take 2 × row + row above + row below, against four times
// the threshold (here 4 × 6). A rise of 100 at (5, 1) and one at (10, 0) over three rows of 64.
TEST(MultipleLaserAnalyzerTest, VerticalSmoothingAddsTheNeighbourRows)
{
    CRedAnalyzer red;
    red.analyzer.SetVerticalSmoothing(true);
    std::vector<std::uint8_t> frame(3 * 64, 10);
    red.Feed(frame, 64);
    frame[64 + 5] = 110;
    frame[10] = 110;
    red.Feed(frame, 64);
    EXPECT_EQ(red.analyzer.GetAverageThreshold(), 24.0f);
    EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[64 + 5], 200.0f);
    // Row 0 is not searched; its rise shows in row 1 through the smoothing.
    EXPECT_EQ(red.Position(0, 1, 10), kNone);
    EXPECT_EQ(red.analyzer.GetValuePlane(0, true)[64 + 10], 100.0f);
    EXPECT_EQ(red.Position(0, 1, 2 * 64 + 5), kNone);
}

// The planes belong to the intersection data once handed out: when a user of the data frees them in
// mid-sweep, the next frame is refused instead of writing into freed planes.
TEST(MultipleLaserAnalyzerTest, PlanesFreedByADataUserStopTheSweep)
{
    CRedAnalyzer red;
    red.Feed(Row(8), 8);
    red.Feed(Row(8, {{3, 200}}), 8);
    red.analyzer.GetData()->Clear();
    std::unique_ptr<CError> error = Raised([&] { red.Feed(Row(8), 8); });
    EXPECT_EQ(MessageChain(error.get()),
              (Chain{"Error in processing new image.",
                     "The intersection data no longer holds the analyzer's 1 planes."}));
}

TEST(MultipleLaserAnalyzerTest, GetDataSaysHowManyPlanesItHandsOut)
{
    optest::CScopedOpRegistry registry;
    CRedAnalyzer red(2);
    red.Feed(Row(8), 8);
    EXPECT_TRUE(red.analyzer.GetData());
    std::vector<std::string> lines;
    for (const auto& record : registry.Listener().Records())
    {
        if (record.kind == "comment" && record.name == "CMultipleLaserAnalyzer::GetData()")
        {
            lines.push_back(record.text);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Retrieving analyzer data.. Num Planes = 1"}));
}

// Small frames with everything the pixel loops meet: a Gaussian stripe moving 0.7 pixels a frame
// over noise, pixels jumping between 0 and 255, and a saturated streak of 30 pixels that comes and
// goes.
std::vector<std::uint8_t> BusyFrame(std::uint32_t width, std::uint32_t height, std::uint32_t frame)
{
    std::vector<std::uint8_t> pixels(std::size_t{width} * height);
    std::uint32_t state = 12345u + frame * 7919u;
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const double d = x - (5.0 + 0.7 * frame + 0.3 * y);
            double v = 20.0 + (state >> 28) + 180.0 * std::exp(-d * d / 8.0);
            if (x % 17 == 3 && y % 2 == 0)
            {
                v = (frame + x) % 3 == 0 ? 255.0 : 0.0;
            }
            if (frame % 5 >= 2 && y == 1 && x >= 60 && x < 90)
            {
                v = 240.0;
            }
            pixels[std::size_t{y} * width + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return pixels;
}

// The window sum is taken from the kept samples when every difference in the window is a plain one,
// and added up from the stored differences otherwise (a texture gain, or the first frames after
// one). A gain of exactly 1 (coefficient 256) changes no difference, so an analyzer held on the
// added-up path by it must give the same planes bit for bit; a gain of 2 on half the columns for a
// few frames shows that the sum goes back to the kept samples only once its window is clear of them.
TEST(MultipleLaserAnalyzerTest, WindowSumFromKeptSamplesMatchesTheAddedUpDifferences)
{
    enum EGain
    {
        kNoGain,
        kUnitGain,
        kDoubleGain,
    };
    struct SCase
    {
        std::int32_t window;
        bool smoothing;
        // The gain of frames [6, 12) and of the others, for the plain and the added-up analyzer.
        EGain plainInside, plainOutside, summedInside, summedOutside;
    };
    const SCase cases[] = {
        {1, false, kNoGain, kNoGain, kUnitGain, kUnitGain},
        {3, false, kNoGain, kNoGain, kUnitGain, kUnitGain},
        {5, true, kNoGain, kNoGain, kUnitGain, kUnitGain},
        {3, false, kDoubleGain, kNoGain, kDoubleGain, kUnitGain},
        {5, true, kDoubleGain, kNoGain, kDoubleGain, kUnitGain},
    };
    constexpr std::uint32_t kWidth = 96;
    constexpr std::uint32_t kHeight = 5;
    auto texture = [&](EGain gain)
    {
        CRefPtr<CBWfpImage> image(new CBWfpImage(kWidth, kHeight));
        for (std::uint32_t i = 0; i < kWidth * kHeight; ++i)
        {
            // Gain sqrt(100 / t): 1 at 100, 2 at 25.
            image->GetBuffer()[i] = gain == kDoubleGain && i % 2 == 0 ? 25.0f : 100.0f;
        }
        return image;
    };
    for (const SCase& c : cases)
    {
        CRedAnalyzer plain(2, c.window);
        CRedAnalyzer summed(2, c.window);
        for (std::uint32_t frame = 0; frame < 30; ++frame)
        {
            const bool inside = frame >= 6 && frame < 12;
            for (auto [red, gain] : {std::pair{&plain, inside ? c.plainInside : c.plainOutside},
                                     std::pair{&summed, inside ? c.summedInside : c.summedOutside}})
            {
                red->analyzer.SetTextureImage(gain == kNoGain ? nullptr : texture(gain), true, false, 1, 1);
                red->analyzer.SetVerticalSmoothing(c.smoothing);
                red->analyzer.SetImagingFlags(true, 1);
                red->Feed(BusyFrame(kWidth, kHeight, frame), kWidth);
            }
        }
        const std::string name = "window " + std::to_string(c.window) + (c.smoothing ? ", smoothed" : "") +
                                 (c.plainInside == kDoubleGain ? ", gain 2 for a while" : "");
        ASSERT_EQ(plain.analyzer.GetPlaneCount(), summed.analyzer.GetPlaneCount()) << name;
        EXPECT_EQ(plain.analyzer.GetPanList(), summed.analyzer.GetPanList()) << name;
        EXPECT_EQ(plain.analyzer.GetAverageThreshold(), summed.analyzer.GetAverageThreshold()) << name;
        std::size_t found = 0;
        for (std::uint32_t plane = 0; plane < plain.analyzer.GetPlaneCount(); ++plane)
        {
            for (const std::int32_t type : {1, 2})
            {
                const std::int32_t* a = plain.analyzer.GetData()->GetPlane(plane, type);
                const std::int32_t* b = summed.analyzer.GetData()->GetPlane(plane, type);
                const float* va = plain.analyzer.GetValuePlane(plane, type == 1);
                const float* vb = summed.analyzer.GetValuePlane(plane, type == 1);
                ASSERT_TRUE(a && b && va && vb) << name;
                for (std::size_t i = 0; i < kWidth * kHeight; ++i)
                {
                    ASSERT_EQ(a[i], b[i])
                        << name << ", plane " << plane << " type " << type << " pixel " << i;
                    ASSERT_EQ(va[i], vb[i])
                        << name << ", plane " << plane << " type " << type << " pixel " << i;
                    found += a[i] != kNone && a[i] != kMasked;
                }
            }
        }
        EXPECT_GT(found, 100u) << name;
        EXPECT_EQ(plain.Position(0, 1, kWidth + 70), kMasked) << name;
    }
}

// Detections on the half-resolution red image are marked at twice their coordinates.
TEST(MultipleLaserAnalyzerTest, DrawingMarksRisingGreenAndFallingMagenta)
{
    CRedAnalyzer red;
    CRefPtr<CByteImage> target(new CByteImage(3, 16, 2));
    target->SetImageToValue(7);
    red.analyzer.ProcessRedImage(RedFrame(Row(8, {{2, 200}}), 8), 0, 100, 0, 8, true, target);
    red.analyzer.ProcessRedImage(RedFrame(Row(8, {{5, 200}}), 8), 100, 200, 0, 8, true, target);
    auto pixel = [&](std::uint32_t x)
    {
        std::uint8_t rgb[3] = {};
        target->GetPixel(x, 0, rgb);
        return std::vector<int>{rgb[0], rgb[1], rgb[2]};
    };
    EXPECT_EQ(pixel(10), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(4), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(pixel(5), (std::vector<int>{7, 7, 7}));
}
} // namespace
