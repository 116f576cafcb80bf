#include "dataprocessing/textureprocessing/RawImageProcessor.h"

#include "dataprocessing/textureprocessing/tests/RawFrames.h"
#include "shared/imaging/BWfpImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using CByteImage = CPlanarRGBImage<std::uint8_t>;

// A raw image of one frame per sample list, chained in order; every frame otherwise as shape says.
CRefPtr<IRawImageData> RawImage(const std::vector<std::vector<std::uint16_t>>& frames, SRawFrame shape = {})
{
    CRefPtr<CRawImageData> first;
    for (const auto& samples : frames)
    {
        shape.samples = samples;
        CRefPtr<CRawImageData> frame = NewRawFrame(shape);
        if (first)
        {
            first->AppendFrame(frame);
        }
        else
        {
            first = frame;
        }
    }
    return first;
}

std::vector<std::uint16_t> FrameSamples(const CRefPtr<IRawImageData>& raw, std::uint32_t frame)
{
    CRefPtr<IRawImageData> chained = raw->GetFrame(frame);
    return chained ? SamplesOf(*chained) : std::vector<std::uint16_t>{};
}

class RawImageProcessorTest : public ::testing::Test
{
protected:
    CRefPtr<CRawImageProcessor> m_processor{new CRawImageProcessor()};
};

TEST_F(RawImageProcessorTest, SubtractionStopsAtZero)
{
    CRefPtr<IRawImageData> laser = RawImage({{30, 200, 255, 0}});
    CRefPtr<IRawImageData> background = RawImage({{40, 40, 0, 255}});
    m_processor->SubtractImageInPlace(laser, background);
    EXPECT_EQ((std::vector<std::uint16_t>{0, 160, 255, 0}), FrameSamples(laser, 0));
    EXPECT_EQ((std::vector<std::uint16_t>{40, 40, 0, 255}), FrameSamples(background, 0));
}

// Subtracted byte by byte, 0x0100 − 0x0001 would lose its borrow and stay 0x0100.
TEST_F(RawImageProcessorTest, SixteenBitSamplesSubtractAsSamples)
{
    SRawFrame wide;
    wide.bytesPerSample = 2;
    CRefPtr<IRawImageData> laser = RawImage({{0x0100, 5000, 65535}}, wide);
    m_processor->SubtractImageInPlace(laser, RawImage({{0x0001, 6000, 1}}, wide));
    EXPECT_EQ((std::vector<std::uint16_t>{0x00FF, 0, 65534}), FrameSamples(laser, 0));
}

struct SubtractionRefusal
{
    std::vector<std::vector<std::uint16_t>> minuend;
    std::vector<std::vector<std::uint16_t>> subtrahend;
    const char* message;
    // The minuend's frames after the refusal: frames before the refused one are already done.
    std::vector<std::vector<std::uint16_t>> after;
};

TEST_F(RawImageProcessorTest, SubtractionRefusesImagesThatDoNotMatch)
{
    const std::vector<SubtractionRefusal> cases = {
        {{{50, 50}, {60, 60}},
         {{1, 1}, {2, 2}, {3, 3}},
         "Images in SubtractImageInPlace() have different # of frames (2, 3)",
         {{50, 50}, {60, 60}}},
        {{{50, 50}, {60, 60}},
         {{10, 10}, {1, 1, 1}},
         "Image 1 in SubtractImageInPlace() have different sizes (2, 3)",
         {{40, 40}, {60, 60}}},
    };
    for (const SubtractionRefusal& c : cases)
    {
        CRefPtr<IRawImageData> minuend = RawImage(c.minuend);
        const auto error =
            Raised<CError>([&] { m_processor->SubtractImageInPlace(minuend, RawImage(c.subtrahend)); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_STREQ(c.message, error->GetMessage());
        for (std::uint32_t i = 0; i < c.after.size(); ++i)
        {
            EXPECT_EQ(c.after[i], FrameSamples(minuend, i)) << c.message;
        }
    }
    SRawFrame wide;
    wide.bytesPerSample = 2;
    CRefPtr<IRawImageData> bytes = RawImage({{50, 50, 50, 50}});
    const auto mixed = Raised<CError>(
        [&] {
            m_processor->SubtractImageInPlace(bytes, RawImage({{1, 1}}, wide));
        });
    ASSERT_TRUE(mixed);
    EXPECT_STREQ("Image 0 in SubtractImageInPlace() have different pixel data types (1, 2)",
                 mixed->GetMessage());
    EXPECT_EQ((std::vector<std::uint16_t>{50, 50, 50, 50}), FrameSamples(bytes, 0));

    const auto error = Raised<CError>([&] { m_processor->SubtractImageInPlace(nullptr, RawImage({{1}})); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("NULL image(s) in CRawImageProcessor::SubtractImageInPlace", error->GetMessage());
}

TEST_F(RawImageProcessorTest, SubtractImageLeavesItsInputsAlone)
{
    SRawFrame shape;
    shape.colorEncoding = 0;
    shape.imageType = 1;
    shape.colorId = 7;
    CRefPtr<IRawImageData> laser = RawImage({{30, 200}, {100, 100}}, shape);
    CRefPtr<IRawImageData> background = RawImage({{40, 40}, {1, 2}}, shape);
    CRefPtr<IRawImageData> difference;
    m_processor->SubtractImage(difference, laser, background);
    ASSERT_TRUE(difference);
    EXPECT_EQ(2u, difference->GetFrameCount());
    EXPECT_EQ((std::vector<std::uint16_t>{0, 160}), FrameSamples(difference, 0));
    EXPECT_EQ((std::vector<std::uint16_t>{99, 98}), FrameSamples(difference, 1));
    EXPECT_EQ((std::vector<std::uint16_t>{30, 200}), FrameSamples(laser, 0));
    EXPECT_EQ((std::vector<std::uint16_t>{100, 100}), FrameSamples(laser, 1));
    EXPECT_EQ((std::vector<std::uint16_t>{40, 40}), FrameSamples(background, 0));

    CRefPtr<IRawImageData> copiedFrame = difference->GetFrame(1);
    EXPECT_EQ(7, copiedFrame->GetFrameKey());
    EXPECT_EQ(1, copiedFrame->GetFrameTag());
    EXPECT_EQ(0, copiedFrame->GetColorEncoding(0));
    CRefPtr<IScanlineHeader> header = copiedFrame->GetHeader(0);
    ASSERT_TRUE(header);
    EXPECT_NE(laser->GetFrame(1)->GetHeader(0).Get(), header.Get());
    EXPECT_EQ(2, header->GetColumnsToSend(0));

    const auto error = Raised<CError>(
        [&] {
            m_processor->SubtractImage(difference, laser, RawImage({{1, 1}, {1, 1}, {1, 1}}));
        });
    ASSERT_TRUE(error);
    EXPECT_EQ(
        (std::vector<std::string>{"Error subtracting raw images.",
                                  "Images in SubtractImageInPlace() have different # of frames (2, 3)"}),
        MessageChain(error.get()));
    EXPECT_EQ((std::vector<std::uint16_t>{30, 200}), FrameSamples(laser, 0));
}

TEST_F(RawImageProcessorTest, MeanReadsTheRedFrameOfAColourImage)
{
    SRawFrame colour;
    colour.imageType = 1;
    colour.colorId = 4;
    CRefPtr<IRawImageData> withRed = RawImage({{50, 50}, {10, 20}}, colour);
    CRefPtr<CRawImageData>::FromBorrowed(dynamic_cast<CRawImageData*>(withRed->GetFrame(1).Get()))
        ->SetFrameFormat(3, 1, 7);
    const std::vector<std::pair<CRefPtr<IRawImageData>, double>> cases = {
        {RawImage({{0, 255}}), 127.5},
        {withRed, 15.0},
        {RawImage({{50, 70}}, colour), 60.0}, // no red frame: the image itself
        {nullptr, 0.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(cases[i].second, m_processor->ComputeMean(cases[i].first)) << "case " << i;
    }
}

TEST_F(RawImageProcessorTest, LevelAtFractionInterpolatesBetweenBins)
{
    constexpr double kMargin = 100.0 / (1 << 23);
    CRefPtr<IRawImageData> flat = RawImage({std::vector<std::uint16_t>(8, 100)});
    CRefPtr<IRawImageData> blackAndWhite = RawImage({{0, 255}});
    const std::vector<std::tuple<CRefPtr<IRawImageData>, double, double>> cases = {
        {flat, 0.5, 100.0},           {flat, 1.5, 0.0},
        {flat, -0.25, 0.0},           {flat, 0.0, 99.5 + kMargin},
        {flat, 1.0, 100.5 - kMargin}, {blackAndWhite, 0.25, 0.25}, // inside the first bin: 0.25 × 0.5 / c[0]
        {blackAndWhite, 0.75, 255.0}, {nullptr, 0.5, 0.0},
    };
    for (const auto& [raw, fraction, level] : cases)
    {
        EXPECT_NEAR(level, m_processor->ComputeLevelAtFraction(raw, fraction), 1e-9)
            << "fraction " << fraction;
    }
}

TEST_F(RawImageProcessorTest, FramesAreTurnedUpright)
{
    // A 6 × 4 frame whose top-right pixel is 99.
    std::vector<std::uint16_t> samples(24, 1);
    samples[5] = 99;
    SRawFrame shape;
    shape.rows = 4;
    shape.colorEncoding = 0;
    CRefPtr<CByteImage> planes;
    m_processor->GetRawChannels(RawImage({samples}, shape), planes);
    ASSERT_TRUE(planes);
    EXPECT_EQ(4u, planes->GetWidth());
    EXPECT_EQ(6u, planes->GetHeight());
    EXPECT_EQ(99, planes->GetPlane(0)[0]);
}

struct FilterFailureCase
{
    const char* operation;
    std::function<void(CRawImageProcessor&, const CRefPtr<IRawImageData>&)> call;
    const char* text;
};

// Every image operation wraps what the filter raises in its own words.
TEST_F(RawImageProcessorTest, FilterFailuresCarryTheOperationsText)
{
    const char* planar = "Error creating a planar image from raw image data in the CRawImageProcessor.";
    const char* red = "Error creating a RED image from raw image data in the CRawImageProcessor.";
    const char* raw = "Error creating a RAW image from raw image data in the CRawImageProcessor.";
    CRefPtr<CByteImage> rgb;
    CRefPtr<CByteImage> bytes;
    CRefPtr<CBWfpImage> floats;
    const std::vector<FilterFailureCase> cases = {
        {"GetRGBImage", [&](auto& p, const auto& r) { p.GetRGBImage(rgb, r, false, false); }, planar},
        {"GetFloatImage", [&](auto& p, const auto& r) { p.GetFloatImage(floats, r, 1); }, planar},
        {"GetFloatImage raw", [&](auto& p, const auto& r) { p.GetFloatImage(floats, r, -1); }, planar},
        {"GetRGBAndFloatImages", [&](auto& p, const auto& r) { p.GetRGBAndFloatImages(r, rgb, floats, 0); },
         "Error creating a planar and RGB Image from raw image data in the CRawImageProcessor."},
        {"GetRedFloatImage", [&](auto& p, const auto& r) { p.GetRedFloatImage(r, floats); }, red},
        {"GetRedImage", [&](auto& p, const auto& r) { p.GetRedImage(r, bytes); }, red},
        {"GetRGBAndRedImages", [&](auto& p, const auto& r) { p.GetRGBAndRedImages(r, rgb, bytes); },
         "Error creating a planar RGB and a 8 bit Red image from raw image data in the CRawImageProcessor."},
        {"GetRotatedFloatImage", [&](auto& p, const auto& r) { p.GetRotatedFloatImage(r, floats); }, raw},
        {"GetRawChannels", [&](auto& p, const auto& r) { p.GetRawChannels(r, bytes); }, raw},
        {"GetRGBAndRawChannels", [&](auto& p, const auto& r) { p.GetRGBAndRawChannels(r, rgb, bytes); },
         "Error creating a planar RGB and a 8 bit RAW image from raw image data in the CRawImageProcessor."},
    };
    SRawFrame wide;
    wide.bytesPerSample = 2;
    wide.rows = 2;
    CRefPtr<IRawImageData> sixteenBit = RawImage({{1, 2, 3, 4}}, wide);
    for (const FilterFailureCase& c : cases)
    {
        const auto error = Raised<CRawImageProcessorError>([&] { c.call(*m_processor, sixteenBit); });
        ASSERT_TRUE(error) << c.operation;
        EXPECT_STREQ(c.text, error->GetMessage()) << c.operation;
        EXPECT_STREQ("CRawImageProcessorError", error->GetKey());
        EXPECT_NE(nullptr, error->GetInnerError()) << c.operation;
        EXPECT_NE(nullptr, dynamic_cast<IRawImageProcessorError*>(error.get()));
    }
}

TEST_F(RawImageProcessorTest, InterpolatedImageOfFewerThanThreePlanesIsTheRGBImage)
{
    SRawFrame shape;
    shape.rows = 2;
    shape.colorEncoding = 0;
    CRefPtr<CByteImage> out;
    m_processor->GetInterpolatedRGBImage(out, RawImage({{1, 2, 3, 4}, {5, 6, 7, 8}}, shape));
    ASSERT_TRUE(out);
    EXPECT_EQ(2u, out->GetChannelCount());
    // The rotated frames, untouched.
    EXPECT_EQ((std::vector<std::uint8_t>{2, 4, 1, 3}),
              std::vector<std::uint8_t>(out->GetPlane(0), out->GetPlane(0) + 4));
    EXPECT_EQ((std::vector<std::uint8_t>{6, 8, 5, 7}),
              std::vector<std::uint8_t>(out->GetPlane(1), out->GetPlane(1) + 4));
}

TEST_F(RawImageProcessorTest, InterpolatedImageFillsEachColourFromItsOwnSamples)
{
    // One frame without mosaic: the RGB image has three copies of the upright frame S.
    std::vector<std::uint16_t> samples(16);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<std::uint16_t>((i * 37 + 11) % 251);
    }
    SRawFrame shape;
    shape.rows = 4;
    shape.colorEncoding = 0;
    CRefPtr<IRawImageData> raw = RawImage({samples}, shape);
    CRefPtr<CByteImage> upright;
    m_processor->GetRawChannels(raw, upright);
    ASSERT_TRUE(upright);
    const std::uint8_t* s = upright->GetPlane(0);
    const auto S = [&](int y, int x) { return static_cast<int>(s[y * 4 + x]); };

    CRefPtr<CByteImage> out;
    m_processor->GetInterpolatedRGBImage(out, raw);
    ASSERT_TRUE(out);
    ASSERT_EQ(3u, out->GetChannelCount());

    struct SPixel
    {
        const char* what;
        std::uint32_t plane;
        int y;
        int x;
        int expected;
    };
    const std::vector<SPixel> pixels = {
        {"red top row copied", 0, 0, 1, S(0, 1)},
        {"red sample kept", 0, 1, 1, S(1, 1)},
        {"red between samples, rounded up", 0, 1, 2, (S(1, 1) + S(1, 3) + 1) / 2},
        {"red row between sample rows, rounded down", 0, 2, 1, (S(1, 1) + S(3, 1)) / 2},
        {"red right border copied", 0, 1, 3, S(1, 3)},
        {"green sample kept", 1, 1, 2, S(1, 2)},
        {"green from diagonals", 1, 1, 1, (S(0, 0) + S(2, 0) + S(0, 2) + S(2, 2) + 2) / 4},
        {"green from diagonals, next row", 1, 2, 2, (S(1, 1) + S(3, 1) + S(1, 3) + S(3, 3) + 2) / 4},
        {"green left border copied", 1, 2, 0, S(2, 0)},
        {"blue sample kept", 2, 2, 2, S(2, 2)},
        {"blue between samples", 2, 2, 1, (S(2, 0) + S(2, 2) + 1) / 2},
        {"blue row between sample rows", 2, 1, 3, (S(0, 3) + S(2, 3)) / 2},
        {"blue bottom row copied", 2, 3, 2, S(3, 2)},
    };
    for (const SPixel& p : pixels)
    {
        EXPECT_EQ(p.expected, out->GetPlane(p.plane)[p.y * 4 + p.x]) << p.what;
    }
}
} // namespace
