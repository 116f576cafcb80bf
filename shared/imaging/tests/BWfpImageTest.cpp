#include "shared/imaging/BWfpImage.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/tests/ImageTestSupport.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

namespace
{
// Pixel (x, y) holds x + 10 y.
CRefPtr<CBWfpImage> Numbered(std::uint32_t w, std::uint32_t h)
{
    CRefPtr<CBWfpImage> image(new CBWfpImage(w, h));
    for (std::uint32_t y = 0; y < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            const float v = static_cast<float>(x + 10 * y);
            image->SetPixel(x, y, &v);
        }
    }
    return image;
}

float Pixel(const CBWfpImage& image, std::uint32_t x, std::uint32_t y)
{
    float v = -1;
    image.GetPixel(x, y, &v);
    return v;
}

TEST(BWfpImageTest, CreatesFilledImages)
{
    const float fill = 2.5f;
    CRefPtr<CBWfpImage> image(new CBWfpImage(3, 2, &fill));
    EXPECT_EQ(image->GetPitch(), 12u);
    EXPECT_EQ(image->GetImageSize(), 6u);
    EXPECT_EQ(Pixel(*image, 2, 1), 2.5f);
    EXPECT_EQ(image->GetReservedValue(), -1);
}

TEST(BWfpImageTest, CropsWithTheAllocatorsPitchOrTightly)
{
    CRefPtr<CBWfpImage> image = Numbered(6, 5);
    image->CropInPlace(2, 1, 3, 3);
    EXPECT_EQ(image->GetWidth(), 3u);
    EXPECT_GE(image->GetPitch(), 12u);
    // Pixel access follows the pitch the crop chose.
    EXPECT_EQ(Pixel(*image, 1, 2), 3 + 30);

    CRefPtr<CBWfpImage> tight = Numbered(6, 5);
    tight->Crop(1, 1, 2, 2, true);
    EXPECT_EQ(tight->GetPitch(), 8u);
    EXPECT_EQ(Pixel(*tight, 1, 1), 2 + 20);

    EXPECT_EQ(
        RaisedChain([&] { tight->Crop(1, 0, 2, 1, false); }),
        (std::vector<std::string>{"Executing CBWfpImage::Crop()", "Error: Crop size out of bounderies."}));
    CRefPtr<CBWfpImage> empty(new CBWfpImage());
    empty->Crop(0, 0, 5, 5, false);
    EXPECT_EQ(empty->GetBuffer(), nullptr);
}

TEST(BWfpImageTest, ResamplesWithinLimits)
{
    const float fill = 4.0f;
    CRefPtr<CBWfpImage> image(new CBWfpImage(4, 3, &fill));
    EXPECT_FALSE(image->Resize(8, 6, 1));
    EXPECT_EQ(image->GetWidth(), 4u);
    ASSERT_TRUE(image->Resize(9, 7, 0));
    EXPECT_EQ(image->GetWidth(), 9u);
    EXPECT_NEAR(Pixel(*image, 8, 6), 4.0f, 1e-5);

    CRefPtr<CBWfpImage> target(new CBWfpImage(4, 4));
    EXPECT_EQ(RaisedChain([&] { image->ResizeInto(target.Get(), 0, 0, 2, 2, 0, 0, 0, 2, 4); }),
              (std::vector<std::string>{"Executing CBWfpImage::Resize()", "Resize limits out of bounds"}));
    EXPECT_EQ(RaisedChain([&] { image->ResizeInto(target.Get(), 0, 0, 2, 2, 3, 0, 2, 2, 4); }),
              (std::vector<std::string>{"Executing CBWfpImage::Resize()", "Resize limits out of bounds"}));
    EXPECT_EQ(RaisedChain([&] { image->ResizeInto(target.Get(), 0, 0, 2, 2, 0, 0, 2, 2, 3); }),
              (std::vector<std::string>{"Executing CBWfpImage::Resize()", "Calling IPP::ResizeImage()",
                                        "IPP Error -22 in IImageProcessingPrimitives::ResizeImage"}));
}

TEST(BWfpImageTest, CopiesRegionsAndWholeImages)
{
    CRefPtr<CBWfpImage> source = Numbered(5, 4);
    CRefPtr<CBWfpImage> target(new CBWfpImage(3, 3));
    const CBWfpImageRoi roi{2, 1, 3, 2};
    target->CopyFrom(source.Get(), &roi);
    EXPECT_EQ(Pixel(*target, 0, 0), 2 + 10);
    EXPECT_EQ(Pixel(*target, 2, 1), 4 + 20);

    struct SCase
    {
        CBWfpImageRoi roi;
        const char* message;
    };
    for (const SCase& c :
         {SCase{{0, 0, 3, 4}, "ROI height too large for destination image in CBWfpImage::CopyFrom()."},
          SCase{{0, 0, 4, 3}, "ROI width too large for destination image in CBWfpImage::CopyFrom()."},
          SCase{{3, 0, 3, 3}, "ROI outside the source image in CBWfpImage::CopyFrom()."}})
    {
        EXPECT_EQ(RaisedChain([&] { target->CopyFrom(source.Get(), &c.roi); }),
                  (std::vector<std::string>{"Executing CBWfpImage::CopyFrom", c.message}));
    }
    EXPECT_EQ(RaisedChain([&] { target->CopyFrom(target.Get()); }),
              (std::vector<std::string>{"Executing CBWfpImage::CopyFrom",
                                        "Cannot operate on same image in CBWfpImage::CopyFrom()."}));
    CRefPtr<CBWfpImage> empty(new CBWfpImage());
    EXPECT_EQ(RaisedChain([&] { empty->CopyFrom(source.Get()); }),
              (std::vector<std::string>{"Executing CBWfpImage::CopyFrom",
                                        "Empty destination (this) image in CBWfpImage::CopyFrom()."}));
    EXPECT_EQ(
        RaisedChain([&] { target->CopyFrom(empty.Get()); }),
        (std::vector<std::string>{"Executing CBWfpImage::CopyFrom", "NULL pointer in VALIDATE_POINTER_VX"}));

    CRefPtr<CBWfpImage> copy(new CBWfpImage(*source));
    EXPECT_NE(copy->GetBuffer(), source->GetBuffer());
    EXPECT_EQ(copy->GetWidth(), 5u);
    EXPECT_EQ(Pixel(*copy, 4, 3), 34);
}

TEST(BWfpImageTest, MemoryThatCannotBeHadLeavesAnEmptyImage)
{
    CScopedTestRegistry registry;
    CRefPtr<CBWfpImage> image(new CBWfpImage(100000, 100000));
    EXPECT_EQ(image->GetBuffer(), nullptr);
    EXPECT_EQ(image->GetWidth(), 0u);
    ASSERT_EQ(registry.Handled().size(), 1u);
    EXPECT_EQ(registry.Handled()[0].topic, "Performance.Ram.Critical");

    CRefPtr<CBWfpImage> small = Numbered(2, 2);
    EXPECT_FALSE(small->Resize(100000, 100000, 0));
    EXPECT_EQ(small->GetWidth(), 2u);
}
} // namespace
