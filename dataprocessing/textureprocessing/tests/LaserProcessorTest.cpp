#include "dataprocessing/textureprocessing/LaserProcessor.h"

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/tests/RawScanFixture.h"

#include "shared/imaging/BWfpImage.h"
#include "shared/imaging/InterlacedImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using CByteImage = ILaserProcessor::CByteImage;
using Chain = std::vector<std::string>;

constexpr std::uint32_t kWidth = 64;

// One row of kWidth pixels at 10 with columns k and k + 1 lit: a stripe two pixels wide.
CRefPtr<IImage<std::uint8_t>> StripeFrame(std::uint32_t k)
{
    CRefPtr<CByteImage> image(new CByteImage(1, kWidth, 1));
    std::fill(image->GetPlane(0), image->GetPlane(0) + kWidth, std::uint8_t{10});
    image->GetPlane(0)[k] = 200;
    image->GetPlane(0)[k + 1] = 200;
    return image;
}

// A processor set up for a sweep: both edge kinds, one laser, one frame per temporal window.
CRefPtr<CLaserProcessor> NewProcessor(std::uint32_t mode = 3)
{
    CRefPtr<CLaserProcessor> processor(new CLaserProcessor());
    processor->SetMode(mode);
    processor->SetExpectedLaserCount(1);
    return processor;
}

// The stripe sweeps columns 0 to frames - 1; frame k is exposed from k·travel to (k + 1)·travel.
void Sweep(ILaserProcessor& processor, std::int32_t travel, std::int32_t offset, std::int32_t span, bool half,
           std::uint8_t mode, std::uint32_t frames = 12)
{
    for (std::uint32_t k = 0; k < frames; ++k)
    {
        const std::int32_t start = static_cast<std::int32_t>(k) * travel;
        processor.ProcessRedImage(StripeFrame(k), start, start + travel, offset, span, half, mode, false,
                                  nullptr);
    }
}
} // namespace

// The analyzer places column x of a frame exposed from S to S + T at S + T·(x + offset) / span. With
// T = 10 × the divided span, column x (rising in frame x − 1) lies at 4·(T·(x − 1) + 10·(x + offset)),
// which shows both divided values exactly.
TEST(LaserProcessorTest, ImagingModeDividesTheColumnGeometry)
{
    struct SCase
    {
        std::uint8_t mode;
        bool half;
        std::int32_t offset;
        std::int32_t span;
        std::int32_t expectedOffset;
        std::int32_t expectedSpan;
    };
    const SCase cases[] = {
        {3, true, 100, 1550, 12, 193},    // divisor 8
        {3, false, 100, 1550, 25, 387},   // 4
        {2, true, 100, 1550, 25, 387},    // 4
        {2, false, 100, 1550, 50, 775},   // 2
        {1, true, 100, 1550, 50, 775},    // 2
        {1, false, 100, 1550, 100, 1550}, // unchanged
        {3, true, -100, 1550, -12, 193},  // truncated toward zero
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << " half " << c.half << " offset " << c.offset);
        CRefPtr<CLaserProcessor> processor = NewProcessor();
        const std::int32_t travel = 10 * c.expectedSpan;
        Sweep(*processor, travel, c.offset, c.span, c.half, c.mode);
        CRefPtr<ILaserIntersectionData> data = processor->GetData();
        ASSERT_TRUE(data);
        const std::int32_t* rising = data->GetPlane(0, 1);
        ASSERT_NE(rising, nullptr);
        for (std::int32_t x = 2; x < 10; ++x)
        {
            EXPECT_EQ(rising[x], 4 * (travel * (x - 1) + 10 * (x + c.expectedOffset))) << "column " << x;
        }
        const CMultipleLaserAnalyzer& analyzer = processor->GetAnalyzer();
        EXPECT_FALSE(analyzer.IsInterpolated());
        EXPECT_EQ(analyzer.IsHalfResolution(), c.half);
        EXPECT_EQ(analyzer.GetImagingMode(), c.mode);
        EXPECT_EQ(data->IsHalfResolution(), c.half);
    }
}

TEST(LaserProcessorTest, UnsupportedImagingModeFailsAndLeavesTheAnalyzerAlone)
{
    for (const std::uint8_t mode : {0, 4, 255})
    {
        SCOPED_TRACE(int(mode));
        CRefPtr<CLaserProcessor> processor = NewProcessor();
        processor->ProcessRedImage(StripeFrame(0), 0, 100, 0, 1550, true, 2, false, nullptr);
        std::unique_ptr<CError> error = Raised(
            [&]
            { processor->ProcessRedImage(StripeFrame(1), 100, 200, 0, 1550, false, mode, false, nullptr); });
        ASSERT_TRUE(error);
        EXPECT_EQ(MessageChain(error.get()),
                  Chain{"Imaging Mode " + std::to_string(mode) + " not supported."});
        EXPECT_EQ(error->GetKey(), std::string("CError"));
        EXPECT_EQ(error->GetFile(), std::string("LaserProcessor"));
        const CMultipleLaserAnalyzer& analyzer = processor->GetAnalyzer();
        EXPECT_TRUE(analyzer.IsHalfResolution());
        EXPECT_EQ(analyzer.GetImagingMode(), 2);
        // The refused frame is not recorded (the first frame's pair comes before the data exists).
        ASSERT_TRUE(processor->GetData());
        EXPECT_TRUE(processor->GetData()->GetFramePositions().empty());
    }
}

TEST(LaserProcessorTest, ImagesOfTheWrongKindAreRefused)
{
    CRefPtr<IImage<float>> planarFloat(new CPlanarRGBImage<float>(1, kWidth, 1));
    struct SCase
    {
        const char* name;
        std::function<void(ILaserProcessor&)> call;
        Chain chain; // empty: accepted
        Chain keys;
    };
    const Chain conversion{"Error in converting Background image pointer."};
    const Chain processorKeys{"CLaserProcessorError"};
    const SCase cases[] = {
        {"null background", [](ILaserProcessor& p) { p.SetBackgroundImage(nullptr); }, conversion,
         processorKeys},
        {"planar background", [&](ILaserProcessor& p) { p.SetBackgroundImage(planarFloat); }, conversion,
         processorKeys},
        {"planar texture", [&](ILaserProcessor& p) { p.SetTextureImage(planarFloat, true, true, 1, 1); },
         conversion, processorKeys},
        {"null texture", [](ILaserProcessor& p) { p.SetTextureImage(nullptr, true, true, 1, 1); }, {}, {}},
        {"interlaced red frame",
         [](ILaserProcessor& p)
         {
             CRefPtr<CInterlacedImage> image(new CInterlacedImage());
             image->CreateImage(kWidth, 1, 3, 4);
             p.ProcessRedImage(image, 0, 100, 0, 1550, true, 1, false, nullptr);
         },
         {"Error in processing new image.",
          "Current Image not set in CMultipleLaserAnalyzer::ProcessRedImage()"},
         {"CMultipleLaserAnalyzerError", "CMultipleLaserAnalyzerError"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CLaserProcessor> processor = NewProcessor();
        std::unique_ptr<CError> error = Raised([&] { c.call(*processor); });
        ASSERT_EQ(static_cast<bool>(error), !c.chain.empty());
        if (error)
        {
            EXPECT_EQ(MessageChain(error.get()), c.chain);
            EXPECT_EQ(KeyChain(error.get()), c.keys);
            EXPECT_EQ(dynamic_cast<ILaserProcessorError*>(error.get()) != nullptr, c.keys == processorKeys);
        }
    }
}

// The analyzer never takes a background image, so single-pixel differencing (mode bit 4) can never
// start. The refusal reaches the caller when the background is set, not as a crash in the first frame,
// and red frames of the single-pixel modes still run red detection; a mode without edge planes is
// refused at its first frame. The processor stays usable throughout.
TEST(LaserProcessorTest, BackgroundRefusalAndSinglePixelModesLeaveTheProcessorUsable)
{
    CRefPtr<CLaserProcessor> processor = NewProcessor(27);
    std::unique_ptr<CError> refused =
        Raised([&] { processor->SetBackgroundImage(CRefPtr<IImage<float>>(new CBWfpImage(kWidth, 1))); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(MessageChain(refused.get()),
              (Chain{"Error in setting background image.",
                     "CMultipleLaserAnalyzer::PreprocessImage() is deprecated."}));
    EXPECT_EQ(refused->GetKey(), std::string("CMultipleLaserAnalyzerError"));

    // Long enough for the single-pixel modes' trimming to the pan window to leave positions.
    Sweep(*processor, 100, 0, kWidth, false, 1, 40);
    CRefPtr<ILaserIntersectionData> data = processor->GetData();
    ASSERT_TRUE(data);
    const std::int32_t* rising = data->GetPlane(0, 1);
    ASSERT_NE(rising, nullptr);
    EXPECT_TRUE(std::any_of(rising, rising + kWidth, [](std::int32_t p) { return p < INT_MAX - 1; }));

    processor->Reset();
    processor->SetMode(16);
    std::unique_ptr<CError> noPlanes = Raised(
        [&] { processor->ProcessRedImage(StripeFrame(0), 0, 100, 0, kWidth, false, 1, false, nullptr); });
    ASSERT_TRUE(noPlanes);
    EXPECT_EQ(MessageChain(noPlanes.get()),
              (Chain{"Error in processing new image.",
                     "Mode 16 has no planes for the edges of RED color channel processing."}));
    processor->SetMode(3);
    processor->SetExpectedLaserCount(1);
    Sweep(*processor, 100, 0, kWidth, false, 1);
    EXPECT_TRUE(processor->GetData());
}

TEST(LaserProcessorTest, DeprecatedProcessImageRefusesAfterSettingFullResolutionMode1)
{
    CRefPtr<CLaserProcessor> processor = NewProcessor();
    processor->ProcessRedImage(StripeFrame(0), 0, 100, 0, 1550, true, 3, false, nullptr);
    std::unique_ptr<CError> error = Raised(
        [&]
        { processor->ProcessImage(CRefPtr<IImage<float>>(new CBWfpImage(kWidth, 1)), 100, false, nullptr); });
    ASSERT_TRUE(error);
    EXPECT_EQ(MessageChain(error.get()), Chain{"CMultipleLaserAnalyzer::ProcessImage() is deprecated."});
    EXPECT_FALSE(processor->GetAnalyzer().IsHalfResolution());
    EXPECT_EQ(processor->GetAnalyzer().GetImagingMode(), 1);
    EXPECT_EQ(processor->GetSubPixelPosition(3, 0), -1.0);
}

// Each setting reaches the analyzer as given (a swapped or dropped forward shows here).
TEST(LaserProcessorTest, SettingsReachTheAnalyzer)
{
    CRefPtr<CLaserProcessor> processor(new CLaserProcessor());
    processor->SetMode(9);
    processor->SetPanThreshold(250);
    processor->SetSaturationMasking(true, 30);
    processor->SetStripeWidth(20);
    processor->SetLowPassKernel(5, 2.5, false);
    const CMultipleLaserAnalyzer& analyzer = processor->GetAnalyzer();
    EXPECT_EQ(analyzer.GetMode(), 9u);
    EXPECT_EQ(analyzer.GetPanThreshold(), 250);
    EXPECT_EQ(analyzer.GetSaturationRunLength(), 20u); // clamped to the stripe width
    EXPECT_EQ(analyzer.GetTemporalWindowSize(), 5);
    EXPECT_EQ(analyzer.GetSigma(), 2.5);
    std::unique_ptr<CError> even = Raised([&] { processor->SetLowPassKernel(4, 2.5, false); });
    ASSERT_TRUE(even);
    EXPECT_EQ(even->GetMessage(), std::string("Wrong (even) kernel size. Expected odd number."));
    processor->SetLowPassKernel(4, 2.5, true);
    EXPECT_EQ(analyzer.GetTemporalWindowSize(), 4);
    std::vector<float> texture(kWidth * 2, 100.0F);
    texture[3] = 4.0F;
    CRefPtr<IImage<float>> textureImage(new CBWfpImage(kWidth, 2));
    std::copy(texture.begin(), texture.end(), textureImage->GetBuffer());
    processor->SetTextureImage(textureImage, true, false, 2, 1);
    ASSERT_TRUE(analyzer.GetCoefficientImage());
    EXPECT_EQ(analyzer.GetCoefficientImage()->GetWidth(), kWidth / 2);
    EXPECT_EQ(analyzer.GetCoefficientImage()->GetHeight(), 2u);
    EXPECT_FALSE(analyzer.GetGainImage());
    processor->SetTextureImage(textureImage, false, true, 1, 2);
    ASSERT_TRUE(analyzer.GetGainImage());
    EXPECT_EQ(analyzer.GetGainImage()->GetWidth(), kWidth);
    EXPECT_EQ(analyzer.GetGainImage()->GetHeight(), 1u);
    processor->SetScale(2);
    std::unique_ptr<CError> scaled = Raised(
        [&] { processor->ProcessRedImage(StripeFrame(0), 0, 100, 0, kWidth, false, 1, false, nullptr); });
    ASSERT_TRUE(scaled);
    EXPECT_EQ(MessageChain(scaled.get()).back(), "Scale must be 1 for RED color channel processing");
}

// Backwards frames are not processed with a temporal window; with the scan direction reversed they are.
TEST(LaserProcessorTest, ScanDirectionAndResetReachTheAnalyzer)
{
    CRefPtr<CLaserProcessor> processor = NewProcessor();
    processor->SetLowPassKernel(3, 1.9, false);
    processor->SetScanDirection(false);
    for (std::uint32_t k = 0; k < 12; ++k)
    {
        const std::int32_t start = 10000 - 100 * static_cast<std::int32_t>(k);
        processor->ProcessRedImage(StripeFrame(k), start, start - 100, 0, kWidth, false, 1, false, nullptr);
    }
    CRefPtr<ILaserIntersectionData> data = processor->GetData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->GetPanPositions().empty());
    processor->Reset();
    EXPECT_FALSE(processor->GetData());
    EXPECT_EQ(processor->GetAnalyzer().GetMode(), 1u);
    EXPECT_FALSE(data->GetPanPositions().empty()) << "handed-out data keeps its content";
}

// The laser road from red frames to raw scan files: the intersection data of a sweep in each imaging
// mode goes into laser scan data as the scan engine builds it, is saved and read back unchanged.
TEST(LaserProcessorTest, SweepInEveryImagingModeBecomesLaserScanDataAndSurvivesItsFiles)
{
    CRegisteredScannerSystem system;
    CScratchFolder scratch;
    for (const std::uint8_t mode : {1, 2, 3})
    {
        SCOPED_TRACE(int(mode));
        CRefPtr<CLaserProcessor> processor = NewProcessor();
        Sweep(*processor, 1000, 100, 1550, true, mode);
        CRefPtr<ILaserIntersectionData> planes = processor->GetData();
        ASSERT_TRUE(planes);
        CRefPtr<CLaserScanData> scan(new CLaserScanData());
        scan->SetCaptureSettings(0, false, true, mode);
        scan->SetDepth(6.0);
        scan->SetIntersectionData(planes);
        CRefPtr<ILaserLayout> layout;
        system.At(6)->GetLaserLayout(layout);
        scan->SetLaserLayout(layout);
        EXPECT_EQ(scan->GetWidth(), static_cast<std::int32_t>(kWidth));
        EXPECT_EQ(scan->GetHeight(), 1);
        EXPECT_TRUE(scan->IsHalfResolution());
        EXPECT_EQ(scan->GetPanMultiplier(), 4);

        const std::string base = scratch / ("scan" + std::to_string(mode));
        ASSERT_TRUE(scan->WriteToFile(base.c_str()));
        CRefPtr<CLaserScanData> read(new CLaserScanData());
        read->SetLaserLayout(layout);
        ASSERT_TRUE(read->ReadFromFile(base.c_str()));
        EXPECT_EQ(read->GetImagingMode(), mode);
        EXPECT_TRUE(read->IsHalfResolution());
        CRefPtr<ILaserIntersectionData> readPlanes;
        read->GetIntersectionData(readPlanes);
        ASSERT_TRUE(readPlanes);
        for (std::int32_t type : {1, 2})
        {
            const std::int32_t* written = planes->GetPlane(0, type);
            const std::int32_t* back = readPlanes->GetPlane(0, type);
            ASSERT_NE(written, nullptr);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(std::equal(written, written + kWidth, back)) << "type " << type;
        }
    }
}
