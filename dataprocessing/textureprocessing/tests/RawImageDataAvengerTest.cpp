#include "dataprocessing/textureprocessing/RawImageDataAvenger.h"

#include "dataprocessing/textureprocessing/tests/RawFrames.h"
#include "framework/ui_framework/tests/OpTestSupport.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
class RawImageDataAvengerTest : public ::testing::Test
{
protected:
    // Adds frames of the given samples, all else as the first frame.
    void AddFrames(const std::vector<std::vector<std::uint16_t>>& frames, std::int32_t bytesPerSample = 1)
    {
        for (const auto& samples : frames)
        {
            SRawFrame shape;
            shape.samples = samples;
            shape.bytesPerSample = bytesPerSample;
            ASSERT_TRUE(m_averager->AddImage(NewRawFrame(shape)));
        }
    }

    CRefPtr<CRawImageDataAvenger> m_averager{new CRawImageDataAvenger()};
};

TEST_F(RawImageDataAvengerTest, EightBitAverageIsTruncatedAndKeepsTheFrameProperties)
{
    SRawFrame shape;
    shape.colorEncoding = 1;
    shape.imageType = 2;
    shape.colorId = 7;
    for (const std::vector<std::uint16_t>& samples :
         std::vector<std::vector<std::uint16_t>>{{10, 255}, {11, 255}, {11, 254}})
    {
        shape.samples = samples;
        ASSERT_TRUE(m_averager->AddImage(NewRawFrame(shape)));
    }
    CRefPtr<IRawImageData> average = m_averager->GetAveragedImage();
    ASSERT_TRUE(average);
    EXPECT_EQ((std::vector<std::uint16_t>{10, 254}), SamplesOf(*average));
    EXPECT_EQ(1, average->GetPixelDataType(0));
    EXPECT_EQ(2u, average->GetSize());
    EXPECT_EQ(1, average->GetColorEncoding(0));
    EXPECT_EQ(2, average->GetFrameTag());
    EXPECT_EQ(7, average->GetFrameKey());
}

// 16-bit frames once went through the 8-bit accumulator, which read their bytes as pixels.
TEST_F(RawImageDataAvengerTest, SixteenBitFramesAverageAsSixteenBitSamples)
{
    AddFrames({{1000, 65535, 256}, {1001, 65535, 511}, {1001, 65534, 256}}, 2);
    CRefPtr<IRawImageData> average = m_averager->GetAveragedImage();
    ASSERT_TRUE(average);
    EXPECT_EQ(2, average->GetPixelDataType(0));
    EXPECT_EQ(6u, average->GetSize());
    EXPECT_EQ((std::vector<std::uint16_t>{1000, 65534, 341}), SamplesOf(*average));
}

TEST_F(RawImageDataAvengerTest, FloatAverageIsNotRounded)
{
    const std::vector<std::pair<std::int32_t, std::uint16_t>> cases = {{1, 1}, {2, 1000}};
    for (const auto& [bytesPerSample, base] : cases)
    {
        m_averager->ReleaseBuffers();
        m_averager->Clear();
        AddFrames({{base, 7}}, bytesPerSample);
        CRefPtr<IRawImageData> single = m_averager->GetAveragedFloatImage();
        ASSERT_TRUE(single);
        const auto* singleSamples = reinterpret_cast<const float*>(single->GetBuffer(0));
        EXPECT_EQ(static_cast<float>(base), singleSamples[0]);

        AddFrames({{static_cast<std::uint16_t>(base + 1), 8}}, bytesPerSample);
        CRefPtr<IRawImageData> average = m_averager->GetAveragedFloatImage();
        ASSERT_TRUE(average);
        const auto* samples = reinterpret_cast<const float*>(average->GetBuffer(0));
        EXPECT_EQ(base + 0.5f, samples[0]) << bytesPerSample;
        EXPECT_EQ(7.5f, samples[1]) << bytesPerSample;
        EXPECT_EQ(8, average->GetPixelDataType(0));
        EXPECT_EQ(2u, average->GetSize());
    }
}

TEST_F(RawImageDataAvengerTest, AverageNeedsTwoFramesSinceTheLastClear)
{
    AddFrames({{1}, {2}, {3}});
    m_averager->Clear();
    std::vector<std::string> failures;
    for (int frames = 0; frames < 2; ++frames)
    {
        const auto error = Raised<CPerformancePrimitivesError>([&] { (void)m_averager->GetAveragedImage(); });
        failures.push_back(error ? error->GetMessage() : "");
        AddFrames({{5}});
    }
    EXPECT_EQ((std::vector<std::string>{"Error in ISignalProcessingPrimitives::Mean",
                                        "Error in ISignalProcessingPrimitives::StdDev"}),
              failures);
    CRefPtr<IRawImageData> average = m_averager->GetAveragedImage();
    ASSERT_TRUE(average);
    EXPECT_EQ((std::vector<std::uint16_t>{5}), SamplesOf(*average));
}

// An outlier among the frames leaves the average as it is and is noted in the log.
TEST_F(RawImageDataAvengerTest, OutlierFrameIsNotedAndStillAveraged)
{
    std::vector<std::uint16_t> tenAndOne(10, 100);
    tenAndOne.push_back(200);
    const std::vector<std::pair<std::vector<std::uint16_t>, std::size_t>> cases = {{{100, 101, 100, 160}, 0},
                                                                                   {tenAndOne, 1}};
    for (const auto& [pixels, notes] : cases)
    {
        optest::CScopedOpRegistry registry;
        CRefPtr<CRawImageDataAvenger> averager(new CRawImageDataAvenger());
        std::uint32_t total = 0;
        for (std::uint16_t pixel : pixels)
        {
            SRawFrame shape;
            shape.samples = {pixel};
            ASSERT_TRUE(averager->AddImage(NewRawFrame(shape)));
            total += pixel;
        }
        CRefPtr<IRawImageData> average = averager->GetAveragedImage();
        ASSERT_TRUE(average);
        EXPECT_EQ((std::vector<std::uint16_t>{static_cast<std::uint16_t>(total / pixels.size())}),
                  SamplesOf(*average));
        std::size_t found = 0;
        for (const auto& record : registry.Listener().Records())
        {
            found += record.name == "RawImageDataAvenger.GetAveragedImage" ? 1 : 0;
        }
        EXPECT_EQ(notes, found) << pixels.size() << " frames";
    }
}

struct MismatchCase
{
    std::function<void(SRawFrame&)> change;
    const char* message;
};

// A frame that does not match is refused whole: the sum stays and the result keeps the header of
// the last frame taken (a refused frame once left its header on the result).
TEST_F(RawImageDataAvengerTest, MismatchedFrameIsRefusedAndLeavesNoTrace)
{
    const std::vector<MismatchCase> cases = {
        {[](SRawFrame& f) { f.samples.push_back(0); },
         "Image size Inconsistency in RAW Image Data Averager."},
        {[](SRawFrame& f) { f.colorEncoding = 1; }, "Color Type Inconsistency in RAW Image Data Averager."},
        {[](SRawFrame& f) { f.imageType = 1; }, "Image Type Inconsistency in RAW Image Data Averager."},
        {[](SRawFrame& f) { f.colorId = 4; }, "Color Filter Inconsistency in RAW Image Data Averager."},
        {[](SRawFrame& f) { f.bytesPerSample = 2; },
         "Pixel Data Type Inconsistency in RAW Image Data Averager."},
    };
    for (const MismatchCase& c : cases)
    {
        CRefPtr<CRawImageDataAvenger> averager(new CRawImageDataAvenger());
        SRawFrame shape;
        shape.samples = {10, 20};
        shape.colorId = 7;
        ASSERT_TRUE(averager->AddImage(NewRawFrame(shape)));
        shape.samples = {20, 40};
        CRefPtr<CRawImageData> taken = NewRawFrame(shape);
        ASSERT_TRUE(averager->AddImage(taken));

        SRawFrame bad = shape;
        bad.samples = {200, 200};
        c.change(bad);
        const auto error = Raised<CError>([&] { averager->AddImage(NewRawFrame(bad)); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_STREQ(c.message, error->GetMessage());

        CRefPtr<IRawImageData> average = averager->GetAveragedImage();
        ASSERT_TRUE(average);
        EXPECT_EQ((std::vector<std::uint16_t>{15, 30}), SamplesOf(*average)) << c.message;
        EXPECT_EQ(taken->GetHeader(0).Get(), average->GetHeader(0).Get()) << c.message;
    }
}

TEST_F(RawImageDataAvengerTest, SizeStaysUntilTheBuffersAreReleased)
{
    AddFrames({{1, 2, 3}, {3, 2, 1}});
    m_averager->Clear();
    SRawFrame smaller;
    smaller.samples = {4, 4};
    const auto error = Raised<CDataAveragerError>([&] { m_averager->AddImage(NewRawFrame(smaller)); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Data is of different size. Use Clear() to reset", error->GetMessage());

    m_averager->ReleaseBuffers();
    EXPECT_TRUE(m_averager->AddImage(NewRawFrame(smaller)));
    smaller.samples = {6, 6};
    EXPECT_TRUE(m_averager->AddImage(NewRawFrame(smaller)));
    CRefPtr<IRawImageData> average = m_averager->GetAveragedImage();
    ASSERT_TRUE(average);
    EXPECT_EQ((std::vector<std::uint16_t>{5, 5}), SamplesOf(*average));
}

struct BadFrameCase
{
    const char* what;
    std::function<CRefPtr<IRawImageData>()> frame;
    const char* message;
};

TEST_F(RawImageDataAvengerTest, UnusableFramesAreRefusedClearly)
{
    const std::vector<BadFrameCase> cases = {
        {"no frame", [] { return CRefPtr<IRawImageData>(); },
         "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
        {"no header",
         []
         {
             SRawFrame shape;
             shape.samples = {1, 2};
             CRefPtr<CRawImageData> frame = NewRawFrame(shape);
             frame->SetHeader(nullptr);
             return CRefPtr<IRawImageData>(frame);
         },
         "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
        {"header larger than the buffer",
         []
         {
             SRawFrame shape;
             shape.samples = {1, 2};
             shape.columns = 3;
             return CRefPtr<IRawImageData>(NewRawFrame(shape));
         },
         "Image buffer of 2 bytes too small for 3 pixels in RAW Image Data Averager."},
        {"unknown sample width",
         []
         {
             SRawFrame shape;
             shape.samples = {1, 2};
             CRefPtr<CRawImageData> frame = NewRawFrame(shape);
             frame->SetPixelDataType(3);
             return CRefPtr<IRawImageData>(frame);
         },
         "Pixel Data Type 3 not supported by the RAW Image Data Averager."},
        {"no buffer",
         []
         {
             SRawFrame shape;
             shape.samples = {1, 2};
             CRefPtr<CRawImageData> frame = NewRawFrame(shape);
             frame->SetBuffer(nullptr, 0);
             return CRefPtr<IRawImageData>(frame);
         },
         "Image buffer of 0 bytes too small for 2 pixels in RAW Image Data Averager."},
    };
    for (const BadFrameCase& c : cases)
    {
        const auto error = Raised<CError>([&] { m_averager->AddImage(c.frame()); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_STREQ(c.message, error->GetMessage()) << c.what;
    }
}

// The scaling once divided by a mean that was always 0; it now brings the averaged frame's own mean
// to the target level.
TEST_F(RawImageDataAvengerTest, TargetLevelScalesTheAverageToThatMean)
{
    struct SCase
    {
        std::int32_t bytesPerSample;
        std::uint16_t target;
        std::vector<std::uint16_t> frame;
        std::vector<std::uint16_t> scaled;
    };
    const std::vector<SCase> cases = {
        {1, 100, {40, 60}, {80, 120}},
        {1, 25, {40, 60}, {20, 30}},
        {1, 100, {0, 0}, {0, 0}},
        {2, 1000, {400, 600}, {800, 1200}},
        {2, 60000, {10000, 50000}, {20000, 65535}},
    };
    for (const SCase& c : cases)
    {
        CRefPtr<CRawImageDataAvenger> averager(new CRawImageDataAvenger());
        averager->SetTargetLevel(c.target);
        for (int i = 0; i < 2; ++i)
        {
            SRawFrame shape;
            shape.samples = c.frame;
            shape.bytesPerSample = c.bytesPerSample;
            ASSERT_TRUE(averager->AddImage(NewRawFrame(shape)));
        }
        CRefPtr<IRawImageData> average = averager->GetAveragedImage();
        ASSERT_TRUE(average);
        EXPECT_EQ(c.scaled, SamplesOf(*average)) << "target " << c.target;

        CRefPtr<IRawImageData> floatAverage = averager->GetAveragedFloatImage();
        ASSERT_TRUE(floatAverage);
        const auto* samples = reinterpret_cast<const float*>(floatAverage->GetBuffer(0));
        const double mean = (c.frame[0] + c.frame[1]) / 2.0;
        for (std::size_t i = 0; i < c.frame.size(); ++i)
        {
            const double expected = mean > 0 ? static_cast<double>(c.frame[i]) * c.target / mean : 0.0;
            EXPECT_NEAR(expected, samples[i], 1e-3 * expected) << "target " << c.target;
        }
    }
}
} // namespace
