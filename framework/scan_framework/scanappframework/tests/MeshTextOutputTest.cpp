#include "framework/scan_framework/scanappframework/MeshTextOutput.h"

#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace
{
std::string Printf(const char* format, double value)
{
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(MeshTextBufferTest, FormatsNumbersAsPrintfDoes)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.5,
                             -1e-9,
                             1e-7,
                             0.0000005,
                             0.0000015,
                             0.0000025,
                             2.5e-6,
                             12345.678,
                             -98765.4321,
                             1.0 / 3.0,
                             4398046.511104,
                             4398046.5111035,
                             1e300,
                             DBL_MAX,
                             DBL_MIN,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nextafter(0.0000005, 1.0),
                             std::nextafter(0.0000005, 0.0)};
    for (const double value : values)
    {
        CMeshTextBuffer buffer;
        buffer.Fixed(value);
        buffer.Text(" ");
        buffer.General(value);
        EXPECT_EQ(std::string(buffer.View()), Printf("%f", value) + " " + Printf("%g", value)) << value;
    }
}

TEST(MeshTextBufferTest, FormatsRandomSamplesAsPrintfDoes)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> magnitude(-8.0, 7.0);
    std::uniform_int_distribution<int> sign(0, 1);
    for (int i = 0; i < 200000; ++i)
    {
        const double value = (sign(random) ? -1.0 : 1.0) * std::pow(10.0, magnitude(random));
        // Values on a grid of millionths and halves of it are where rounding goes wrong.
        const double snapped = std::round(value * 2e6) / 2e6;
        for (const double sample : {value, snapped})
        {
            CMeshTextBuffer buffer;
            buffer.Fixed(sample);
            ASSERT_EQ(std::string(buffer.View()), Printf("%f", sample)) << sample;
        }
    }
    for (const std::uint32_t number : {0u, 9u, 10u, 99u, 100u, 12345u, 4294967295u})
    {
        char text[16];
        const char* end = CMeshTextBuffer::Digits(text, number);
        EXPECT_EQ(std::string(static_cast<const char*>(text), end), std::to_string(number));
    }
}

// Enough lines for many blocks, so that they are formatted on several threads.
constexpr std::size_t kLines = 200000;

void NumberLines(std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
{
    for (std::size_t i = first; i < end; ++i)
    {
        buffer.Integer(static_cast<std::int64_t>(i));
        buffer.NewLine();
    }
}

std::string ExpectedLines(std::size_t count)
{
    std::string text = "head\r\n";
    for (std::size_t i = 0; i < count; ++i)
    {
        text += std::to_string(i) + "\r\n";
    }
    return text + "tail";
}

TEST(MeshTextOutputTest, WritesLinesFormattedInBlocksInTheirOrder)
{
    CScratchFolder folder;
    CMeshTextOutput out(folder / "lines.txt");
    ASSERT_TRUE(out.Open());
    out.Text("head\r\n");
    ASSERT_TRUE(out.Lines(kLines, NumberLines, [] { return false; }));
    out.Text("tail");
    ASSERT_TRUE(out.Commit()) << out.GetFailure();
    EXPECT_EQ(ReadFileBytes(folder / "lines.txt"), ExpectedLines(kLines));
}

TEST(MeshTextOutputTest, AStopOrAFullDiskLeavesTheLastGoodFile)
{
    CScratchFolder folder;
    WriteFileBytes(folder / "lines.txt", "last good");
    {
        CMeshTextOutput out(folder / "lines.txt");
        ASSERT_TRUE(out.Open());
        int blocks = 0;
        EXPECT_FALSE(out.Lines(kLines, NumberLines, [&] { return ++blocks > 3; }));
    }
    const int result =
        RunWithFileSizeLimit(100000,
                             [&]
                             {
                                 CMeshTextOutput out(folder / "lines.txt");
                                 if (!out.Open())
                                 {
                                     return 1;
                                 }
                                 out.Lines(kLines, NumberLines, [] { return false; });
                                 return !out.Commit() && out.HasFailed() &&
                                                out.GetFailure().find("File too large") != std::string::npos
                                            ? 0
                                            : 2;
                             });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(folder / "lines.txt"), "last good");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"lines.txt"});
}
TEST(MeshTextOutputTest, PassesOnAFailureOfAFormattingThread)
{
    CScratchFolder folder;
    CMeshTextOutput out(folder / "lines.txt");
    ASSERT_TRUE(out.Open());
    const auto failing = [](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        if (first > kLines / 2)
        {
            throw std::runtime_error("no memory");
        }
        NumberLines(first, end, buffer);
    };
    EXPECT_THROW(out.Lines(kLines, failing, [] { return false; }), std::runtime_error);
}
} // namespace
