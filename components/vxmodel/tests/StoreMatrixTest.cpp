#include "components/vxmodel/CMatrixImage.h"
#include "components/vxmodel/FillOverlapMatrix.h"
#include "components/vxmodel/MatrixCopy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using CLongGrid = CMatrix<LONG, 1, 0>;
using CFloatGrid = CMatrix<float, 1, 0>;

struct SFrame
{
    int u, uEnd, v, vEnd, scale;
    bool operator==(const SFrame&) const = default;
};

template <class G> SFrame FrameOf(const G& grid)
{
    return {grid.GetFrameU(), grid.GetFrameUEnd(), grid.GetFrameV(), grid.GetFrameVEnd(),
            grid.GetFrameScale()};
}

// A 3 x 2 grid with border 2 holding 10 * x + y + 1 and a frame of its own.
CLongGrid SampleSource()
{
    CLongGrid source(3, 2, 2, true, -1);
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            source.SetAt(x, y, 0, 10 * x + y + 1);
        }
    }
    source.SetFrame(4, 10, 6, 8, 2);
    return source;
}

TEST(StoreMatrixTest, CopyCellsGivesTheSourcesCellsAndFrameOnABorderlessGrid)
{
    const CLongGrid source = SampleSource();
    CLongGrid target(7, 7, 1, false, 5);
    CopyCells(target, source);
    EXPECT_EQ(3, target.GetWidth());
    EXPECT_EQ(2, target.GetHeight());
    EXPECT_EQ(0, target.GetBorder());
    EXPECT_TRUE(target.UsesNull());
    EXPECT_EQ(0, target.GetNullValue());
    EXPECT_EQ(FrameOf(source), FrameOf(target));
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(source.GetAt(x, y, 0), target.GetAt(x, y, 0)) << x << "," << y;
        }
    }
}

TEST(StoreMatrixTest, AssignWithBorderRingsTheSourcesCellsWithTheTargetsNullValue)
{
    const CLongGrid source = SampleSource();
    struct Case
    {
        int border, expectedBorder;
    };
    for (const Case& c : {Case{-1, 2}, Case{3, 3}, Case{0, 0}})
    {
        CLongGrid target(1, 1, 0, true, 0);
        AssignWithBorder(target, source, c.border);
        ASSERT_EQ(c.expectedBorder, target.GetBorder()) << c.border;
        EXPECT_EQ(0, target.GetNullValue());
        EXPECT_EQ(FrameOf(source), FrameOf(target));
        for (int y = -c.expectedBorder; y < 2 + c.expectedBorder; ++y)
        {
            for (int x = -c.expectedBorder; x < 3 + c.expectedBorder; ++x)
            {
                const bool inside = x >= 0 && y >= 0 && x < 3 && y < 2;
                EXPECT_EQ(inside ? source.GetAt(x, y, 0) : 0, target.GetAt(x, y, 0)) << x << "," << y;
            }
        }
    }
}

TEST(StoreMatrixTest, FillOverlapMatrixMapsCellsToTheLastEntryNamingThem)
{
    std::unique_ptr<CLongGrid> matrix;
    const VXUVOverlap entries[] = {
        {1, 0, 0.5f, 0.5f}, {2, 1, 1.0f, 1.0f}, {1, 0, 2.0f, 2.0f}, {9, 9, 0, 0}, {-1, 0, 0, 0}};
    EXPECT_EQ(5, FillOverlapMatrix(matrix, 3, 2, 10, 20, 30, 40, 2, 5, entries));
    ASSERT_NE(nullptr, matrix);
    EXPECT_EQ((SFrame{10, 20, 30, 40, 2}), FrameOf(*matrix));
    const LONG expected[2][3] = {{0, 3, 0}, {0, 0, 2}};
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(expected[y][x], matrix->GetAt(x, y, 0)) << x << "," << y;
        }
    }

    // The same grid again with no entries: resized and all zero.
    CLongGrid* same = matrix.get();
    EXPECT_EQ(0, FillOverlapMatrix(matrix, 4, 4, 0, 4, 0, 4, 1, 0, entries));
    EXPECT_EQ(same, matrix.get());
    EXPECT_EQ(4, matrix->GetWidth());
    EXPECT_EQ(0, matrix->CountNonNull());
    EXPECT_EQ(0, FillOverlapMatrix(matrix, 4, 0, 0, 4, 0, 4, 1, 2, entries));
}

std::vector<std::uint8_t> ImageOf(const CFloatGrid& grid)
{
    std::vector<std::uint8_t> image(CMatrixImage::ImageLength(grid));
    EXPECT_TRUE(CMatrixImage::ToImage(grid, image.data(), image.size()));
    return image;
}

void PutInt(std::vector<std::uint8_t>& image, std::size_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        image[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

TEST(StoreMatrixTest, TheImageHoldsFrameHeaderAndCellsAndReadsBackWhole)
{
    CFloatGrid empty;
    EXPECT_EQ(65u, ImageOf(empty).size());

    CFloatGrid grid(2, 1, 1, true, -1.0f);
    grid.SetAt(0, 0, 0, 1.5f);
    grid.SetAt(1, 0, 0, 2.5f);
    grid.SetAt(-1, -1, 0, 7.0f);
    grid.SetFrame(1, 2, 3, 4, 5);
    ASSERT_TRUE(grid.SetROI(1, 1, 0, 0));
    const std::vector<std::uint8_t> image = ImageOf(grid);
    ASSERT_EQ(65u + 4 * 12, image.size());
    const std::uint8_t header[] = {1,  0,    0,    0,    2,   0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
                                   5,  0,    0,    0,                                          // frame
                                   12, 0,    0,    0,    16,  0, 0, 0, 4, 0, 0, 0,             // sizes
                                   2,  0,    0,    0,    1,   0, 0, 0, 1, 0, 0, 0,             // w h b
                                   1,  0,    0,    0,    1,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // region
                                   1,  0x00, 0x00, 0x80, 0xBF};                                // null -1
    EXPECT_EQ(0, std::memcmp(header, image.data(), sizeof header));
    EXPECT_FALSE(
        CMatrixImage::ToImage(grid, std::vector<std::uint8_t>(image.size() - 1).data(), image.size() - 1));

    CFloatGrid read(5, 5, 0, false, 0.0f);
    ASSERT_TRUE(CMatrixImage::FromImage(read, image.data(), image.size()));
    EXPECT_EQ(2, read.GetWidth());
    EXPECT_EQ(1, read.GetBorder());
    EXPECT_TRUE(read.UsesNull());
    EXPECT_EQ(-1.0f, read.GetNullValue());
    EXPECT_EQ((SFrame{1, 2, 3, 4, 5}), FrameOf(read));
    EXPECT_EQ(2.5f, read.GetAt(1, 0, 0));
    EXPECT_EQ(7.0f, read.GetAt(-1, -1, 0));
    EXPECT_EQ(image, ImageOf(read));
}

TEST(StoreMatrixTest, DamagedImagesAreRefusedAndLeaveAnEmptyGrid)
{
    CFloatGrid grid(3, 2, 1, true, 0.0f);
    grid.SetAt(2, 1, 0, 4.0f);
    const std::vector<std::uint8_t> good = ImageOf(grid);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"shorter than the frame", [](auto& image) { image.resize(19); }},
        {"shorter than the header", [](auto& image) { image.resize(64); }},
        {"one cell short", [](auto& image) { image.pop_back(); }},
        {"count past the image", [](auto& image) { PutInt(image, CMatrixImage::kCountOffset, 0x7FFFFFFF); }},
        {"negative count", [](auto& image) { PutInt(image, CMatrixImage::kCountOffset, -4); }},
        {"count below the grid", [](auto& image) { PutInt(image, CMatrixImage::kCountOffset, 3); }},
        {"width past the cells", [](auto& image) { PutInt(image, CMatrixImage::kWidthOffset, 3000); }},
        {"huge width and border",
         [](auto& image)
         {
             PutInt(image, CMatrixImage::kWidthOffset, 0x40000000);
             PutInt(image, CMatrixImage::kBorderOffset, 0x40000000);
         }},
        {"negative height", [](auto& image) { PutInt(image, CMatrixImage::kHeightOffset, -2); }},
        {"zero width only", [](auto& image) { PutInt(image, CMatrixImage::kWidthOffset, 0); }},
        {"negative border", [](auto& image) { PutInt(image, CMatrixImage::kBorderOffset, -1); }},
        {"pitch in elements", [](auto& image) { PutInt(image, CMatrixImage::kPitchElementsOffset, 6); }},
        {"pitch in bytes", [](auto& image) { PutInt(image, CMatrixImage::kPitchBytesOffset, 21); }},
        {"region outside", [](auto& image) { PutInt(image, CMatrixImage::kRoiOffset + 4, 3); }},
        {"region reversed",
         [](auto& image)
         {
             PutInt(image, CMatrixImage::kRoiOffset, 2);
             PutInt(image, CMatrixImage::kRoiOffset + 4, 1);
         }},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> image = good;
        c.damage(image);
        CFloatGrid read(4, 4, 0, false, 0.0f);
        EXPECT_FALSE(CMatrixImage::FromImage(read, image.data(), image.size())) << c.what;
        EXPECT_TRUE(read.IsEmpty()) << c.what;
        EXPECT_EQ(0, read.GetWidth()) << c.what;
    }
}
} // namespace
