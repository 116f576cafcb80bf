#include "shared/imaging/InterlacedImage.h"

#include "shared/imaging/RectangleT.h"
#include "shared/imaging/tests/ImageTestSupport.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
CRefPtr<CInterlacedImage> Filled(std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                                 std::uint32_t padding, std::uint8_t value)
{
    CRefPtr<CInterlacedImage> image(new CInterlacedImage());
    image->CreateImage(w, h, channels, padding);
    for (std::uint32_t y = 0; y < h; ++y)
    {
        std::memset(image->GetBuffer() + y * image->GetPitch(), value, std::size_t{w} * channels);
    }
    return image;
}

std::uint8_t At(const CInterlacedImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t c = 0)
{
    return image.GetBuffer()[y * image.GetPitch() + x * image.GetChannelCount() + c];
}

TEST(InterlacedImageTest, CreatesZeroedPaddedRows)
{
    CRefPtr<CInterlacedImage> image = Filled(5, 2, 3, 4, 0xFF);
    image->CreateImage(5, 2, 3, 4);
    EXPECT_EQ(image->GetPitch(), 16u);
    EXPECT_EQ(image->GetImageSize(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(image->GetBuffer(), image->GetBuffer() + 32),
              std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(image->GetPlane(1), nullptr);
    EXPECT_EQ(image->GetDataBits(), 1u);
}

TEST(InterlacedImageTest, ResizesThreeAndFourChannelImages)
{
    CRefPtr<CInterlacedImage> image = Filled(5, 2, 3, 4, 77);
    const std::uint8_t* before = image->GetBuffer();
    EXPECT_TRUE(image->Resize(5, 2, 0));
    EXPECT_EQ(image->GetBuffer(), before);

    ASSERT_TRUE(image->Resize(9, 4, 0));
    EXPECT_EQ(image->GetPitch(), 28u);
    for (std::uint32_t y = 0; y < 4; ++y)
    {
        for (std::uint32_t x = 0; x < 27; ++x)
        {
            ASSERT_EQ(image->GetBuffer()[y * 28 + x], 77);
        }
    }

    CRefPtr<CInterlacedImage> twoChannels = Filled(4, 4, 2, 1, 1);
    const auto error = Raised<CError>([&] { twoChannels->Resize(2, 2, 0); });
    ASSERT_TRUE(error);
    EXPECT_EQ(MessageChain(error.get()),
              (std::vector<std::string>{"Tried to resize image in method CInterlacedImage::Resize",
                                        "2 channels not supported by resize."}));
    EXPECT_EQ(KeyChain(error.get()),
              (std::vector<std::string>{"CInterlacedImageError", "CInterlacedImageError"}));
    EXPECT_EQ(RaisedChain([&] { twoChannels->CropInPlace(0, 0, 1, 1); }),
              (std::vector<std::string>{"CInterlacedImage::CropInPlace not implemented"}));
}

TEST(InterlacedImageTest, ClonesIntoItsOwnBuffer)
{
    CRefPtr<CInterlacedImage> image = Filled(3, 2, 4, 1, 5);
    CRefPtr<CInterlacedImage> clone = image->CloneImage();
    ASSERT_NE(clone->GetBuffer(), image->GetBuffer());
    EXPECT_EQ(clone->GetPitch(), 12u);
    EXPECT_EQ(std::memcmp(clone->GetBuffer(), image->GetBuffer(), 24), 0);
}

TEST(InterlacedImageTest, FlipsKeepPixelsWhole)
{
    CRefPtr<CInterlacedImage> image = Filled(2, 2, 4, 1, 0);
    for (std::uint8_t i = 0; i < 16; ++i)
    {
        image->GetBuffer()[i] = i;
    }
    image->FlipHorizontal();
    EXPECT_EQ(At(*image, 0, 0, 0), 4);
    EXPECT_EQ(At(*image, 0, 0, 3), 7);
    image->FlipVertical();
    EXPECT_EQ(At(*image, 0, 0, 0), 12);
    EXPECT_EQ(At(*image, 1, 1, 0), 0);

    CRefPtr<CInterlacedImage> twoChannels = Filled(2, 2, 2, 1, 0);
    EXPECT_EQ(RaisedChain([&] { twoChannels->FlipVertical(); }),
              (std::vector<std::string>{"Tried to flip an image in method CInterlacedImage::FlipVertical",
                                        "# of channels 2 not supported."}));
    CRefPtr<CInterlacedImage> empty(new CInterlacedImage());
    EXPECT_EQ(RaisedChain([&] { empty->FlipHorizontal(); }),
              (std::vector<std::string>{"Tried to flip an image in method CInterlacedImage::FlipHorizontal",
                                        "Assumption (m_pMemory != NULL) failed."}));
}

TEST(InterlacedImageTest, PastesWithYRunningUpFromTheBottom)
{
    CRefPtr<CInterlacedImage> target = Filled(6, 4, 3, 1, 0);
    // The source rows are 9 bytes long and 12 apart.
    CRefPtr<CInterlacedImage> source = Filled(3, 2, 3, 4, 0);
    for (std::uint32_t x = 0; x < 9; ++x)
    {
        source->GetBuffer()[x] = 1;
        source->GetBuffer()[12 + x] = 2;
    }
    const CRectangleT<int> rectangle(1, 0, 4, 2);
    target->PasteImage(source.Get(), &rectangle, false);
    // Bottom 2 gives the first row 4 - 2 = 2.
    EXPECT_EQ(At(*target, 1, 2), 1);
    EXPECT_EQ(At(*target, 3, 2, 2), 1);
    EXPECT_EQ(At(*target, 1, 3), 2);
    EXPECT_EQ(At(*target, 0, 2), 0);
    EXPECT_EQ(At(*target, 4, 3), 0);
    EXPECT_EQ(At(*target, 1, 1), 0);

    const CRectangleT<int> tooWide(0, 0, 7, 1);
    EXPECT_EQ(RaisedChain([&] { target->PasteImage(source.Get(), &tooWide, false); }),
              (std::vector<std::string>{"Tried to paste image in method CInterlacedImage::PasteImage",
                                        "Destination rectangle is too big for image."}));
    CRefPtr<CInterlacedImage> fourChannels = Filled(3, 2, 4, 1, 0);
    EXPECT_EQ(RaisedChain([&] { target->PasteImage(fourChannels.Get(), &rectangle, false); }),
              (std::vector<std::string>{"Tried to paste image in method CInterlacedImage::PasteImage",
                                        "Cannot paste an image of 4 channels into one of 3 channels."}));
    EXPECT_EQ(RaisedChain([&] { target->PasteImage(nullptr, &rectangle, false); }),
              (std::vector<std::string>{"Tried to paste image in method CInterlacedImage::PasteImage",
                                        "Invalid pointer address in VALIDATE_POINTER_VX_v2"}));
}

TEST(InterlacedImageTest, PastingWithAlphaSkipsTransparentPixels)
{
    CRefPtr<CInterlacedImage> target = Filled(2, 1, 4, 1, 9);
    CRefPtr<CInterlacedImage> source = Filled(2, 1, 4, 1, 200);
    source->GetBuffer()[3] = 0;
    const CRectangleT<int> whole(0, 0, 2, 1);
    target->PasteImage(source.Get(), &whole, true);
    EXPECT_EQ(At(*target, 0, 0), 9);
    EXPECT_EQ(At(*target, 1, 0), 200);
}

TEST(InterlacedImageTest, MemoryThatCannotBeHadLeavesAnEmptyImage)
{
    CScopedTestRegistry registry;
    CRefPtr<CInterlacedImage> image(new CInterlacedImage());
    image->CreateImage(100000, 100000, 4, 1);
    EXPECT_EQ(image->GetBuffer(), nullptr);
    EXPECT_EQ(image->GetWidth(), 0u);
    ASSERT_EQ(registry.Handled().size(), 1u);
    EXPECT_EQ(registry.Handled()[0].message,
              "Could not allocate 40000000000 bytes while creating interlaced image.");
    EXPECT_EQ(registry.Handled()[0].topic, "Performance.Ram.Critical");

    // Sizes whose product overflows 64 bits are refused, not wrapped round.
    image->CreateImage(0xFFFFFFFFu, 0xFFFFFFFFu, 4, 1);
    EXPECT_EQ(image->GetBuffer(), nullptr);
    ASSERT_EQ(registry.Handled().size(), 2u);
    EXPECT_EQ(registry.Handled()[1].message,
              "Could not allocate 18446744073709551615 bytes while creating interlaced image.");

    CRefPtr<CInterlacedImage> small = Filled(2, 2, 3, 1, 1);
    EXPECT_FALSE(small->Resize(100000, 100000, 0));
    EXPECT_EQ(small->GetWidth(), 2u);
}
} // namespace
