#include "shared/imaging/ImageRenderer.h"

#include "shared/imaging/InterlacedImage.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using CImage8 = CPlanarRGBImage<std::uint8_t>;
using CImage16 = CPlanarRGBImage<std::uint16_t>;
template <class T> using Planes = std::vector<std::vector<T>>;

// A planar image whose plane k holds planes[k], row after row.
template <class T>
CRefPtr<CPlanarRGBImage<T>> MakeImage(std::uint32_t width, std::uint32_t height, const Planes<T>& planes,
                                      bool padded = false)
{
    CRefPtr<CPlanarRGBImage<T>> image(new CPlanarRGBImage<T>(static_cast<std::uint32_t>(planes.size())));
    if (padded)
    {
        image->CreatePaddedImage(width, height);
    }
    else
    {
        image->CreateImage(width, height);
    }
    const std::uint32_t rowElements = image->GetPitch() / sizeof(T);
    for (std::uint32_t k = 0; k < planes.size(); ++k)
    {
        for (std::uint32_t i = 0; i < width * height; ++i)
        {
            image->GetPlane(k)[(i / width) * rowElements + i % width] = planes[k][i];
        }
    }
    return image;
}

// A one-row image with the same values in every plane.
CRefPtr<CImage8> GreyRow(std::uint32_t planes, const std::vector<std::uint8_t>& values)
{
    return MakeImage<std::uint8_t>(static_cast<std::uint32_t>(values.size()), 1,
                                   Planes<std::uint8_t>(planes, values));
}

// The width x height values of plane k, row after row.
template <class T> std::vector<T> PlaneValues(const CPlanarRGBImage<T>& image, std::uint32_t k)
{
    std::vector<T> values;
    const std::uint32_t rowElements = image.GetPitch() / sizeof(T);
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x)
        {
            values.push_back(image.GetPlane(k)[y * rowElements + x]);
        }
    }
    return values;
}

template <class T> Planes<T> AllPlanes(const CPlanarRGBImage<T>& image)
{
    Planes<T> planes;
    for (std::uint32_t k = 0; k < image.GetChannelCount(); ++k)
    {
        planes.push_back(PlaneValues(image, k));
    }
    return planes;
}

// Opens the renderer's internal steps and its working image to the tests.
class CRendererProbe : public CImageRenderer
{
public:
    using CImageRenderer::ApplyRenderMatrix;
    using CImageRenderer::BlendUnrendered;
    using CImageRenderer::GetWorkingImage;
};

class ImageRendererTest : public ::testing::Test
{
protected:
    CRefPtr<CRendererProbe> m_renderer{new CRendererProbe};
};

TEST_F(ImageRendererTest, EightBitToneTablesFollowTheirCurves)
{
    struct SCase
    {
        std::int32_t curve;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    // Curve 4 exists for 16-bit images only: 8-bit images get the 2.2 gamma for it. Running the
    // curves one after another also shows that the table follows each change of curve.
    const SCase cases[] = {
        {1, {0, 1, 2, 64, 128, 255}, {0, 13, 22, 137, 188, 255}},
        {0, {1, 64, 128, 255}, {21, 136, 186, 255}},
        {1, {1, 64}, {13, 137}},
        {4, {1, 64}, {21, 136}},
        {4, {128}, {186}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.curve);
        CRefPtr<CImage8> image = GreyRow(3, c.in);
        m_renderer->ApplyGamma8(image, c.curve);
        EXPECT_EQ(AllPlanes(*image), Planes<std::uint8_t>(3, c.out));
    }
}

TEST_F(ImageRendererTest, SixteenBitToneTablesFollowTheirCurves)
{
    struct SCase
    {
        std::int32_t curve;
        std::vector<std::uint16_t> in;
        std::vector<std::uint16_t> out;
    };
    const SCase cases[] = {
        // The sRGB curve's linear part ends between 205 and 206.
        {1, {0, 205, 206, 65535}, {0, 2649, 2661, 65535}},
        // The square root's linear toe meets it at 4352.
        {4, {0, 1, 4351, 4352, 16384}, {0, 4, 16884, 16888, 32768}},
        {0, {32768, 65535}, {47824, 65535}},
        {1, {205}, {2649}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.curve);
        CRefPtr<CImage16> image =
            MakeImage<std::uint16_t>(static_cast<std::uint32_t>(c.in.size()), 1, Planes<std::uint16_t>{c.in});
        m_renderer->ApplyGamma16(image, c.curve);
        EXPECT_EQ(PlaneValues(*image, 0), c.out);
    }
}

TEST_F(ImageRendererTest, ToneCurveLeavesRowPaddingAlone)
{
    // Three 8-bit pixels per row padded to four bytes: the fourth byte of each row is padding.
    CRefPtr<CImage8> image = MakeImage<std::uint8_t>(3, 2, {{64, 64, 64, 64, 64, 64}}, true);
    ASSERT_EQ(image->GetPitch(), 4u);
    image->GetPlane(0)[3] = 64;
    image->GetPlane(0)[7] = 64;

    m_renderer->ApplyGamma8(image, 1);

    const std::uint8_t* bytes = image->GetPlane(0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8),
              (std::vector<std::uint8_t>{137, 137, 137, 64, 137, 137, 137, 64}));
}

TEST_F(ImageRendererTest, StretchInPlaceMapsTheRangeOntoTheWorkingImage)
{
    struct SCase
    {
        const char* name;
        std::vector<std::uint8_t> in;
        std::vector<std::uint16_t> working;
        std::vector<std::uint8_t> out;
    };
    const SCase cases[] = {
        {"range 200", {10, 110, 210}, {0, 32600, 65200}, {0, 127, 254}},
        {"full range", {0, 255}, {0, 65280}, {0, 254}},
        // A minimum below 3 is the imager's black: nothing is subtracted.
        {"black minimum", {2, 202}, {644, 65044}, {3, 253}},
        {"all equal", {50, 50}, {0, 0}, {0, 0}},
        // Ranges under 128 need a multiplier wider than 8 bits to reach the top.
        {"range 10", {10, 15, 20}, {0, 32640, 65280}, {0, 127, 254}},
        {"range 1", {100, 101}, {0, 65280}, {0, 254}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CImage8> image = GreyRow(3, c.in);
        m_renderer->RenderInPlace(image, 0, true, false, 0, 0);
        EXPECT_EQ(AllPlanes(*m_renderer->GetWorkingImage()), Planes<std::uint16_t>(3, c.working));
        EXPECT_EQ(AllPlanes(*image), Planes<std::uint8_t>(3, c.out));
    }
}

TEST_F(ImageRendererTest, StretchCopyMapsTheRangeOntoTheFullScaleAndKeepsTheInput)
{
    struct SCase
    {
        const char* name;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    const SCase cases[] = {
        {"full range", {0, 100, 255}, {0, 100, 255}},
        {"range 200", {10, 110, 210}, {0, 127, 253}},
        // Ranges under 64 need a multiplier wider than 8 bits; 127.5 rounds to even.
        {"range 32", {10, 26, 42}, {0, 128, 255}},
        {"range 1", {100, 101}, {0, 255}},
        {"all equal", {50, 50}, {0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CImage8> input = GreyRow(3, c.in);
        CRefPtr<IImage<std::uint8_t>> output = m_renderer->RenderCopy(input, 0, true, false);
        auto* planar = dynamic_cast<CImage8*>(output.Get());
        ASSERT_NE(planar, nullptr);
        EXPECT_EQ(AllPlanes(*planar), Planes<std::uint8_t>(3, c.out));
        EXPECT_EQ(AllPlanes(*input), Planes<std::uint8_t>(3, c.in));
    }
}

TEST_F(ImageRendererTest, SevenChannelImagerPicksItsTwistByDepth)
{
    struct SCase
    {
        double depth;
        std::vector<std::uint8_t> inPlace;
        std::vector<std::uint8_t> copy;
    };
    // The far twist's offsets show in green and blue; the copy uses them in 8-bit units.
    const SCase cases[] = {
        {7.0, {63, 166, 249}, {63, 166, 249}},
        {12.5, {63, 164, 254}, {63, 164, 254}},
        {18.0, {63, 164, 254}, {63, 164, 254}},
    };
    m_renderer->SetImager(1);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.depth);
        m_renderer->SetDepth(c.depth);
        CRefPtr<CImage8> image = MakeImage<std::uint8_t>(1, 1, {{100}, {150}, {200}});
        CRefPtr<IImage<std::uint8_t>> copy = m_renderer->RenderCopy(image, 1, false, false);
        m_renderer->RenderInPlace(image, 1, false, false, 0, 0);

        EXPECT_EQ(AllPlanes(*image), (Planes<std::uint8_t>{{c.inPlace[0]}, {c.inPlace[1]}, {c.inPlace[2]}}));
        EXPECT_EQ(AllPlanes(dynamic_cast<CImage8&>(*copy)),
                  (Planes<std::uint8_t>{{c.copy[0]}, {c.copy[1]}, {c.copy[2]}}));
    }
}

TEST_F(ImageRendererTest, ThreeChannelImagerAppliesItsMatrix)
{
    CRefPtr<CImage8> image = MakeImage<std::uint8_t>(2, 1, {{100, 200}, {150, 120}, {200, 60}});
    CRefPtr<IImage<std::uint8_t>> copy = m_renderer->RenderCopy(image, 1, false, false);
    m_renderer->RenderInPlace(image, 1, false, false, 0, 0);

    const Planes<std::uint8_t> expected = {{34, 255}, {219, 89}, {255, 0}};
    EXPECT_EQ(AllPlanes(*image), expected);
    EXPECT_EQ(AllPlanes(dynamic_cast<CImage8&>(*copy)), expected);
}

TEST_F(ImageRendererTest, SevenPlaneImagesEndWithTheirRedGreenAndBluePlanes)
{
    m_renderer->SetImager(1);
    // Plane k carries id order[k]: the matrix takes the planes by id, not by index.
    const std::int32_t ids[7] = {7, 4, 2, 1, 3, 5, 6};
    const Planes<std::uint8_t> inputs[] = {
        {{100, 50}, {150, 60}, {200, 70}, {10, 80}, {20, 90}, {30, 100}, {40, 110}},
        {{50, 200}, {60, 10}, {70, 10}, {80, 10}, {90, 10}, {100, 10}, {110, 10}},
    };
    const Planes<std::uint8_t> expected[] = {
        {{120, 53}, {46, 67}, {255, 44}},
        {{53, 223}, {67, 59}, {44, 17}},
    };
    // The second image of the same size must get a fresh seven-plane working image.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        CRefPtr<CImage8> image = MakeImage<std::uint8_t>(2, 1, inputs[i]);
        for (std::uint32_t k = 0; k < 7; ++k)
        {
            image->SetPlaneColorId(k, ids[k]);
        }
        m_renderer->RenderInPlace(image, 1, false, false, 0, 0);
        EXPECT_EQ(image->GetChannelCount(), 3u);
        EXPECT_EQ(image->GetPlane(3), nullptr);
        EXPECT_EQ(AllPlanes(*image), expected[i]);
    }
}

TEST_F(ImageRendererTest, ImagesWithoutColourPlanesOnlyGetTheToneCurve)
{
    struct SCase
    {
        const char* name;
        std::uint32_t planes;
        bool clearIds;
        bool gamma;
        std::uint8_t out;
    };
    const SCase cases[] = {
        {"one plane, gamma", 1, false, true, 136},
        {"one plane, no gamma", 1, false, false, 64},
        {"planes without ids, gamma", 3, true, true, 136},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CImage8> image = GreyRow(c.planes, {64});
        if (c.clearIds)
        {
            for (std::uint32_t k = 0; k < c.planes; ++k)
            {
                image->SetPlaneColorId(k, 0);
            }
        }
        // Colour space 1 selects the sRGB curve for rendered images; these get the 2.2 gamma.
        m_renderer->RenderInPlace(image, 1, true, c.gamma, 0, 0);
        EXPECT_EQ(AllPlanes(*image), Planes<std::uint8_t>(c.planes, {c.out}));
    }
}

TEST_F(ImageRendererTest, BlendingPullsDarkPixelsTowardsTheirUnrenderedValues)
{
    struct SCase
    {
        const char* name;
        std::uint16_t rendered;
        std::vector<std::uint16_t> out;
    };
    // Unrendered values 50, 60, 70; thresholds 200 and 100.
    const SCase cases[] = {
        {"mean 150: half and half", 150, {100, 105, 110}},
        {"mean 50: unrendered", 50, {50, 60, 70}},
        {"mean at low: unrendered", 100, {50, 60, 70}},
        {"mean at high: rendered", 200, {200, 200, 200}},
    };
    CRefPtr<CImage16> unrendered = MakeImage<std::uint16_t>(1, 1, {{50}, {60}, {70}});
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CImage16> rendered =
            MakeImage<std::uint16_t>(1, 1, {{c.rendered}, {c.rendered}, {c.rendered}});
        m_renderer->BlendUnrendered(rendered.Get(), unrendered.Get(), 200, 100);
        EXPECT_EQ(AllPlanes(*rendered), (Planes<std::uint16_t>{{c.out[0]}, {c.out[1]}, {c.out[2]}}));
    }

    // Images of different shapes are not blended.
    CRefPtr<CImage16> wider = MakeImage<std::uint16_t>(2, 1, {{150, 150}, {150, 150}, {150, 150}});
    m_renderer->BlendUnrendered(wider.Get(), unrendered.Get(), 200, 100);
    EXPECT_EQ(AllPlanes(*wider), Planes<std::uint16_t>(3, {150, 150}));
}

TEST_F(ImageRendererTest, RenderInPlaceBlendsOnlyWhenAskedTo)
{
    // Red 1 renders to 540 of 65535 (8-bit 2), mean 180; below the low threshold 200 the pixel keeps
    // its unrendered 257 (8-bit 1).
    struct SCase
    {
        const char* name;
        std::uint32_t width;
        std::uint8_t high;
        std::uint8_t low;
        std::uint8_t red;
    };
    // The changing widths make the unrendered copy follow the image's size.
    const SCase cases[] = {
        {"blended", 1, 255, 200, 1},
        {"blended, wider", 2, 255, 200, 1},
        {"blended, narrower again", 1, 255, 200, 1},
        {"high 0: no blending", 1, 0, 0, 2},
        {"mean above high", 1, 150, 100, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> red(c.width, 1);
        const std::vector<std::uint8_t> black(c.width, 0);
        CRefPtr<CImage8> image = MakeImage<std::uint8_t>(c.width, 1, {red, black, black});
        m_renderer->RenderInPlace(image, 1, false, false, c.high, c.low);
        EXPECT_EQ(AllPlanes(*image),
                  (Planes<std::uint8_t>{std::vector<std::uint8_t>(c.width, c.red), black, black}));
    }
}

TEST_F(ImageRendererTest, RenderedImagesGetTheToneCurveOfTheirColourSpace)
{
    // Colour space 0 takes the 2.2 gamma: 64 of 255 becomes 136, in 16 bits as in 8.
    CRefPtr<CImage8> plain = GreyRow(3, {64});
    m_renderer->RenderInPlace(plain, 0, false, true, 0, 0);
    EXPECT_EQ(AllPlanes(*plain), Planes<std::uint8_t>(3, {136}));

    CRefPtr<CImage8> copied = GreyRow(3, {64});
    CRefPtr<IImage<std::uint8_t>> copy = m_renderer->RenderCopy(copied, 0, false, true);
    EXPECT_EQ(AllPlanes(dynamic_cast<CImage8&>(*copy)), Planes<std::uint8_t>(3, {136}));

    // Colour space 1: red 25700 of 65535 renders to 53991 (8-bit 210); the sRGB curve lifts it to
    // 60172 (8-bit 234).
    CRefPtr<CImage8> rendered = MakeImage<std::uint8_t>(1, 1, {{100}, {0}, {0}});
    m_renderer->RenderInPlace(rendered, 1, false, true, 0, 0);
    EXPECT_EQ(PlaneValues(*rendered, 0), std::vector<std::uint8_t>{234});
}

TEST_F(ImageRendererTest, PaddedAndUnpaddedImagesRenderAlike)
{
    // The same size padded and unpadded, one after the other, and again after a reset.
    const Planes<std::uint8_t> values = {
        {0, 85, 170, 255, 85, 0}, {0, 85, 170, 255, 85, 0}, {0, 85, 170, 255, 85, 0}};
    for (bool padded : {false, true, false})
    {
        SCOPED_TRACE(padded);
        CRefPtr<CImage8> image = MakeImage<std::uint8_t>(3, 2, values, padded);
        m_renderer->RenderInPlace(image, 0, false, false, 0, 0);
        EXPECT_EQ(AllPlanes(*image), values);
    }
    m_renderer->Reset();
    CRefPtr<CImage8> image = MakeImage<std::uint8_t>(3, 2, values, true);
    m_renderer->RenderInPlace(image, 0, false, false, 0, 0);
    EXPECT_EQ(AllPlanes(*image), values);
}

TEST_F(ImageRendererTest, RenderMatrixFailuresAreWrapped)
{
    struct SCase
    {
        const char* name;
        std::int32_t imager;
        std::uint32_t planes;
        bool clearIds;
        std::string cause;
    };
    const SCase cases[] = {
        {"size", 1, 5, false,
         "Render matrix has incorrect size (7x3) relative to input image (5 color channels)"},
        {"order", 1, 3, true, "Wrong Color Order."},
        {"three-channel size", 0, 7, false,
         "Render matrix has incorrect size (3x3) relative to input image (7 color channels)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_renderer->SetImager(c.imager);
        CRefPtr<CImage16> image = MakeImage<std::uint16_t>(1, 1, Planes<std::uint16_t>(c.planes, {1}));
        if (c.clearIds)
        {
            image->SetPlaneColorId(0, 4);
        }
        auto error = Raised([&] { m_renderer->ApplyRenderMatrix(*image); });
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(MessageChain(error.get()),
                  (std::vector<std::string>{"Error applying rendering matrix.", c.cause}));
        EXPECT_STREQ(error->GetFile(), "ImageRenderer");
        EXPECT_STREQ(error->GetInnerError()->GetFile(), "ImageRenderer");
    }
}

TEST_F(ImageRendererTest, AnUnknownImagerIsRefusedAndLaterRendersFail)
{
    auto refused = Raised([&] { m_renderer->SetImager(2); });
    ASSERT_NE(refused, nullptr);
    EXPECT_STREQ(refused->GetMessage(), "Invalid Imager ID [2].");

    CRefPtr<CImage8> image = GreyRow(3, {10, 20});
    auto failed = Raised([&] { m_renderer->RenderInPlace(image, 1, false, false, 0, 0); });
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(MessageChain(failed.get()),
              (std::vector<std::string>{"Error applying rendering matrix.", "Unknown sensor ID (2)."}));

    // Without the matrix, the stored order and counts still serve.
    m_renderer->RenderInPlace(image, 0, false, false, 0, 0);
    EXPECT_EQ(AllPlanes(*image), Planes<std::uint8_t>(3, {10, 20}));
}

TEST_F(ImageRendererTest, BadInputIsRefusedWithItsOwnMessage)
{
    CRefPtr<CImage8> grey = GreyRow(3, {1, 2});
    // Red and green only.
    CRefPtr<CImage8> twoPlanes = GreyRow(2, {1, 2});
    twoPlanes->SetPlaneColorId(0, 7);
    twoPlanes->SetPlaneColorId(1, 4);
    CRefPtr<CImage8> swapped = GreyRow(3, {1, 2});
    swapped->SetPlaneColorId(0, 2);
    swapped->SetPlaneColorId(2, 7);
    CRefPtr<CInterlacedImage> interlaced(new CInterlacedImage);
    interlaced->CreateImage(2, 1, 3, 4);
    // Seven planes of which only five carry an id of the seven-channel imager.
    CRefPtr<CImage8> fiveOfSeven = GreyRow(7, {1, 2});
    const std::int32_t ids[7] = {7, 4, 2, 1, 3, 0, 0};
    for (std::uint32_t k = 0; k < 7; ++k)
    {
        fiveOfSeven->SetPlaneColorId(k, ids[k]);
    }

    struct SCase
    {
        const char* message;
        std::function<void(CImageRenderer&)> call;
    };
    const SCase cases[] = {
        {"Empty Input mage into renderer", [](CImageRenderer& r) { r.ApplyGamma8(nullptr, 1); }},
        {"Empty Input mage into renderer", [&](CImageRenderer& r) { r.ApplyGamma8(interlaced, 1); }},
        {"Empty Input mage into renderer", [](CImageRenderer& r) { r.ApplyGamma16(nullptr, 1); }},
        {"Empty Input Image into renderer",
         [&](CImageRenderer& r) { r.RenderCopy(interlaced, 0, false, false); }},
        {"Render can operate only on 3+ color channel images, with 3 clor channel output image",
         [&](CImageRenderer& r) { r.RenderCopy(twoPlanes, 0, false, false); }},
        {"Cannot order. Wrong Color Order in input image.",
         [&](CImageRenderer& r) { r.RenderCopy(swapped, 1, false, false); }},
        {"Unsupported color space for rendering.",
         [&](CImageRenderer& r) { r.RenderCopy(grey, 2, false, false); }},
        {"Empty Input Image in renderer",
         [](CImageRenderer& r) { r.RenderInPlace(nullptr, 1, false, true, 0, 0); }},
        {"Expecting at least 3 color planes, found 2.",
         [&](CImageRenderer& r) { r.RenderInPlace(twoPlanes, 1, false, false, 0, 0); }},
        {"Expecting at least 7 color planes, found 5.",
         [&](CImageRenderer& r)
         {
             r.SetImager(1);
             r.RenderInPlace(fiveOfSeven, 1, false, false, 0, 0);
         }},
        {"Unsupported color space rendering",
         [&](CImageRenderer& r) { r.RenderInPlace(grey, 2, false, false, 0, 0); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        CRefPtr<CImageRenderer> renderer(new CImageRenderer);
        auto error = Raised([&] { c.call(*renderer); });
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage(), c.message);
        EXPECT_EQ(error->GetInnerError(), nullptr);
        EXPECT_STREQ(error->GetFile(), "ImageRenderer");
    }
}

TEST_F(ImageRendererTest, EmptyImagesAreLeftAsTheyAre)
{
    CRefPtr<CImage8> empty(new CImage8(3));
    m_renderer->RenderInPlace(empty, 1, true, true, 200, 100);
    EXPECT_EQ(empty->GetWidth(), 0u);

    CRefPtr<IImage<std::uint8_t>> copy = m_renderer->RenderCopy(empty, 1, true, true);
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_EQ(copy->GetWidth(), 0u);
    EXPECT_EQ(copy->GetChannelCount(), 3u);
}
} // namespace
