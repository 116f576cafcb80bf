#include "dataprocessing/textureprocessing/PlanarImageFIR.h"

#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using CShortImage = CPlanarImageFIR::CShortImage;

// Fills every plane of the work image with one value and pushes it.
void PushFilled(CPlanarImageFIR& filter, std::int16_t value, std::int32_t start, std::int32_t end,
                std::int32_t offset = 0, std::int32_t span = 1550)
{
    CRefPtr<CShortImage> work = filter.GetWorkImage();
    ASSERT_TRUE(work);
    work->SetImageToValue(value);
    filter.PushImage(start, end, offset, span);
}

// Pushes frames whose plane 0 holds the given pixels (width x 1).
void PushRow(CPlanarImageFIR& filter, const std::vector<std::int16_t>& row, std::int32_t start,
             std::int32_t end, std::int32_t offset, std::int32_t span)
{
    CRefPtr<CShortImage> work = filter.GetWorkImage();
    ASSERT_TRUE(work);
    for (std::size_t x = 0; x < row.size(); ++x)
    {
        work->GetPlane(0)[x] = row[x];
    }
    filter.PushImage(start, end, offset, span);
}

TEST(PlanarImageFIRTest, OutputStartsWhenTheWindowIsFullAndSaturates)
{
    const std::int16_t ones[3] = {1, 1, 1};
    CPlanarImageFIR filter(3, ones, 0, 4, 2, 2);
    PushFilled(filter, 20000, 0, 1);
    EXPECT_FALSE(filter.PopFIRImage());
    PushFilled(filter, 20000, 1, 2);
    EXPECT_FALSE(filter.PopFIRImage());
    PushFilled(filter, -5, 2, 3);
    CRefPtr<CShortImage> sum = filter.PopFIRImage();
    ASSERT_TRUE(sum);
    // 20000 + 20000 saturates before the third frame is added.
    EXPECT_EQ(sum->GetPlane(0)[0], 32767 - 5);
    EXPECT_EQ(sum->GetPlane(1)[7], 32767 - 5);

    // From now on every push gives output over the last three frames.
    PushFilled(filter, 7, 3, 4);
    sum = filter.PopFIRImage();
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->GetPlane(0)[3], 20000 - 5 + 7);
}

TEST(PlanarImageFIRTest, CoefficientsWeightTheTapsAndTheShiftRoundsHalfToEven)
{
    struct SCase
    {
        std::vector<std::int16_t> coefficients;
        std::int16_t shift;
        std::vector<std::int16_t> frames;
        std::int16_t expected;
    };
    const std::vector<SCase> cases = {
        {{1, 1}, 0, {3, 4}, 7},          {{2, -1}, 0, {3, 4}, 2},
        {{2, 3}, 0, {20000, 1}, 32767},  // the product saturates, then the sum
        {{1, 1}, 1, {2, 3}, 2},          // 5 / 2 = 2.5 -> 2
        {{1, 1}, 1, {3, 4}, 4},          // 7 / 2 = 3.5 -> 4
        {{1, 1, 1}, 2, {-3, -3, 0}, -2}, // -6 / 4 = -1.5 -> -2
    };
    for (const SCase& c : cases)
    {
        CPlanarImageFIR filter(static_cast<std::int32_t>(c.coefficients.size()), c.coefficients.data(),
                               c.shift, 3, 1, 1);
        for (std::int16_t value : c.frames)
        {
            PushFilled(filter, value, 0, 1);
        }
        CRefPtr<CShortImage> sum = filter.PopFIRImage();
        ASSERT_TRUE(sum);
        EXPECT_EQ(sum->GetPlane(0)[2], c.expected)
            << "first coefficient " << c.coefficients[0] << " shift " << c.shift;
    }
}

// The frame leaving the window is recycled as the next work image: a push swaps, never allocates.
TEST(PlanarImageFIRTest, TheOldestFrameBecomesTheWorkImage)
{
    const std::int16_t ones[2] = {1, 1};
    CPlanarImageFIR filter(2, ones, 0, 2, 2, 1);
    std::vector<const CShortImage*> pushed;
    for (int i = 0; i < 4; ++i)
    {
        pushed.push_back(filter.GetWorkImage().Get());
        PushFilled(filter, static_cast<std::int16_t>(i), i, i + 1);
    }
    // Frames 2 and 3 are in the window; frame 1 left it at the last push.
    EXPECT_EQ(filter.GetWorkImage().Get(), pushed[1]);
    EXPECT_EQ(filter.PopFIRImage()->GetPlane(0)[0], 2 + 3);
}

TEST(PlanarImageFIRTest, MeanPositionIsTheWeightedMidPositionScaled)
{
    const std::int16_t ones[2] = {1, 1};
    CPlanarImageFIR filter(2, ones, 0, 1, 1, 1);
    EXPECT_EQ(filter.GetMeanPosition(), 0);
    PushFilled(filter, 0, 10, 20);
    PushFilled(filter, 0, 20, 30);
    EXPECT_EQ(filter.GetMeanPosition(), 80); // ((30 + 50) x 4 / 2) / 2

    const std::int16_t weighted[2] = {3, 1};
    CPlanarImageFIR other(2, weighted, 0, 1, 1, 1);
    PushFilled(other, 0, -10, -9);
    PushFilled(other, 0, 100, 101);
    // (3 x -19 + 201) x 4 / 4 = 144, / 2 = 72
    EXPECT_EQ(other.GetMeanPosition(), 72);

    // Coefficients summing to 0 have no mean (and must not divide by zero).
    const std::int16_t opposite[2] = {1, -1};
    CPlanarImageFIR balanced(2, opposite, 0, 1, 1, 1);
    PushFilled(balanced, 0, 10, 20);
    PushFilled(balanced, 0, 20, 30);
    EXPECT_EQ(balanced.GetMeanPosition(), 0);
}

TEST(PlanarImageFIRTest, PixelPositionOfASingleFrameFollowsItsColumn)
{
    const std::int16_t one[1] = {1};
    struct SCase
    {
        std::int32_t start, end, offset, span;
        std::uint32_t column;
        std::int32_t expected;
    };
    const std::vector<SCase> cases = {
        {100, 200, 0, 1550, 775, 600},   // (50 + 100) x 4
        {100, 200, 0, 1550, 0, 400},     // the first column is exposed at the start
        {100, 200, 775, 1550, 775, 800}, // the offset moves the column to the end
        {200, 100, 0, 1000, 1, 799},     // (-0.1 + 200) x 4 = 799.6, truncated
        {100, 200, 0, 0, 775, 400},      // no span: the whole frame at its start
    };
    for (const SCase& c : cases)
    {
        CPlanarImageFIR filter(1, one, 0, 1000, 1, 1);
        PushFilled(filter, 0, c.start, c.end, c.offset, c.span);
        EXPECT_EQ(filter.GetPixelPosition(c.column, 0), c.expected) << "column " << c.column;
    }
}

TEST(PlanarImageFIRTest, PixelPositionOfAWindowIsWeightedByTheFramesStrength)
{
    const std::int16_t ones[3] = {1, 1, 1};
    CPlanarImageFIR filter(3, ones, 0, 4, 1, 1);
    // Column 2 of 4 with span 4 is half way through each exposure.
    PushRow(filter, {0, 0, 1, 0}, 100, 200, 0, 4);
    PushRow(filter, {0, 0, -3, 0}, 200, 300, 0, 4);
    // Only two frames so far: (150 x 1 + 250 x 3) x 4 / 4
    EXPECT_EQ(filter.GetPixelPosition(2, 0), 900);
    PushRow(filter, {0, 0, 0, 0}, 300, 400, 0, 4);
    EXPECT_EQ(filter.GetPixelPosition(2, 0), 900);
    // A pixel no frame saw, and one outside the frame, have no position.
    EXPECT_EQ(filter.GetPixelPosition(0, 0), 0);
    EXPECT_EQ(filter.GetPixelPosition(4, 0), 0);
    EXPECT_EQ(filter.GetPixelPosition(0, 1), 0);
    // Each frame's term is truncated as it is added: 133.33 x 1 -> 133, then + 233.33 x 2 -> 599;
    // 4 x 599 / 3 = 798 (799 without the truncation of the first term).
    const std::int16_t pair[2] = {1, 1};
    CPlanarImageFIR truncating(2, pair, 0, 3, 1, 1);
    PushRow(truncating, {1, 0, 0}, 100, 200, 1, 3);
    PushRow(truncating, {2, 0, 0}, 200, 300, 1, 3);
    EXPECT_EQ(truncating.GetPixelPosition(0, 0), 798);
}

TEST(PlanarImageFIRTest, FramesThatCouldNotBeAllocatedAreReported)
{
    CScopedTestRegistry registry;
    const std::int16_t ones[2] = {1, 1};
    CPlanarImageFIR huge(2, ones, 0, 100000, 100000, 1);
    EXPECT_FALSE(registry.Handled().empty());
    EXPECT_EQ(MessageChain(Raised<CPlanarImageFIRError>([&] { huge.PushImage(0, 1, 0, 1); }).get()),
              (std::vector<std::string>{"Empty Temp Image in CPlanarImageFIR::PushImage()"}));

    CPlanarImageFIR noWindow(0, ones, 0, 2, 2, 1);
    EXPECT_FALSE(noWindow.GetWorkImage());
    ASSERT_FALSE(registry.Handled().empty());
    EXPECT_EQ(registry.Handled().back().chain,
              (std::vector<std::string>{"Error in CPlanarImageFIR::CPlanarImageFIR()",
                                        "Window of 0 frames without coefficients."}));
    EXPECT_EQ(registry.Handled().back().key, "CPlanarImageFIRError");
    EXPECT_EQ(MessageChain(Raised<CPlanarImageFIRError>([&] { noWindow.PushImage(0, 1, 0, 1); }).get()),
              (std::vector<std::string>{"Empty Temp Image in CPlanarImageFIR::PushImage()"}));
    EXPECT_FALSE(noWindow.PopFIRImage());
}
} // namespace
