#include "shared/imaging/ImageReference.h"

#include "shared/imaging/InterlacedImage.h"
#include "shared/imaging/PlanarRGBImage.h"

#include <gtest/gtest.h>

namespace
{
TEST(ImageReferenceTest, HandsOutItsImageOnlyAsItsOwnElementType)
{
    CRefPtr<IImage<std::uint8_t>> image(new CInterlacedImage());
    {
        CRefPtr<CImageReference<std::uint8_t>> reference(
            new CImageReference<std::uint8_t>(image, eImageTypeBGR));
        EXPECT_EQ(image->GetRefCount(), 2);
        EXPECT_EQ(reference->GetImageType(), 2);
        reference->SetImageType(eImageTypeRGBPadded);
        EXPECT_EQ(reference->GetImageType(), 1);

        CRefPtr<IImage<std::uint8_t>> out;
        EXPECT_TRUE(reference->GetImage(out));
        EXPECT_EQ(out.Get(), image.Get());
        EXPECT_EQ(image->GetRefCount(), 3);

        CRefPtr<IImage<std::uint16_t>> wide(new CPlanarRGBImage<std::uint16_t>(3));
        EXPECT_FALSE(reference->GetImage(wide));
        EXPECT_FALSE(wide);
    }
    EXPECT_EQ(image->GetRefCount(), 1);
}
} // namespace
