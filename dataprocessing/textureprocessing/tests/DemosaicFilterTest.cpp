#include "dataprocessing/textureprocessing/DemosaicFilter.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "shared/system/ValidatePointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using CByteImage = CDemosaicFilter::CByteImage;

// Per-pixel transcription of the filter's formulas: slow and plain, the yardstick for the row loops.
struct SPlane
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    SPlane() = default;
    SPlane(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h, 0) {}
    std::uint8_t& At(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; }
    std::uint8_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

int HalfEven(int sum, int divisor)
{
    return static_cast<int>(std::nearbyint(static_cast<double>(sum) / divisor));
}

SPlane Rotated(const SPlane& in, int angle)
{
    const std::uint32_t w = in.width;
    const std::uint32_t h = in.height;
    SPlane out = angle == 90 || angle == -90 ? SPlane(h, w) : SPlane(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            switch (angle)
            {
            case 0:
                out.At(x, y) = in.At(x, y);
                break;
            case 180:
                out.At(w - 1 - x, h - 1 - y) = in.At(x, y);
                break;
            case 90:
                out.At(h - 1 - y, x) = in.At(x, y);
                break;
            default:
                out.At(y, w - 1 - x) = in.At(x, y);
                break;
            }
        }
    }
    return out;
}

SPlane RedBlue(const SPlane& p, unsigned cx, unsigned cy)
{
    const std::uint32_t w = p.width;
    const std::uint32_t h = p.height;
    SPlane c(w, h);
    for (std::uint32_t y = cy; y < h; y += 2)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            if (x % 2 == cx)
            {
                c.At(x, y) = p.At(x, y);
            }
            else if (cx == 0 && x == w - 1)
            {
                c.At(x, y) = p.At(w - 2, y);
            }
            else if (cx == 1 && x == 0)
            {
                c.At(x, y) = p.At(1, y);
            }
            else
            {
                c.At(x, y) = static_cast<std::uint8_t>((p.At(x - 1, y) + p.At(x + 1, y)) / 2);
            }
        }
    }
    for (std::uint32_t y = 1 - cy; y < h; y += 2)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            if (y >= 1 && y + 1 < h)
            {
                c.At(x, y) = static_cast<std::uint8_t>(HalfEven(c.At(x, y - 1) + c.At(x, y + 1), 2));
            }
            else
            {
                c.At(x, y) = c.At(x, cy == 0 ? h - 2 : 1);
            }
        }
    }
    return c;
}

SPlane Green(const SPlane& p, unsigned e, bool sharpen)
{
    const std::uint32_t w = p.width;
    const std::uint32_t h = p.height;
    SPlane g(w, h);
    for (std::uint32_t y = 1; y + 1 < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            const bool green = x % 2 == (y + (e == 0 ? 1 : 0)) % 2;
            if (green)
            {
                g.At(x, y) = p.At(x, y);
            }
            else if (x >= 1 && x + 1 < w)
            {
                g.At(x, y) = static_cast<std::uint8_t>(
                    (p.At(x, y - 1) + p.At(x, y + 1) + p.At(x - 1, y) + p.At(x + 1, y)) / 4);
            }
        }
    }
    for (std::uint32_t x = 0; x < w; ++x)
    {
        const std::uint32_t pair = x - x % 2;
        g.At(x, 0) = e == 1 ? p.At(pair, 0) : p.At(pair + 1, 0);
        g.At(x, h - 1) = e == 1 ? p.At(pair + 1, h - 1) : p.At(pair, h - 1);
    }
    for (std::uint32_t y = 0; y < h; ++y)
    {
        const std::uint32_t pair = y - y % 2;
        g.At(0, y) = e == 1 ? p.At(0, pair) : p.At(0, pair + 1);
        if (e == 1 || pair + 2 < h)
        {
            g.At(w - 1, y) = e == 1 ? p.At(w - 1, pair + 1) : p.At(w - 1, pair);
        }
    }
    if (sharpen && w >= 3 && h >= 3)
    {
        SPlane smooth = g;
        for (std::uint32_t y = 1; y + 1 < h; ++y)
        {
            for (std::uint32_t x = 1; x + 1 < w; ++x)
            {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        sum += (2 - std::abs(dx)) * (2 - std::abs(dy)) * g.At(x + dx, y + dy);
                    }
                }
                smooth.At(x, y) = static_cast<std::uint8_t>(HalfEven(sum, 16));
            }
        }
        for (std::uint32_t y = 1; y + 1 < h; ++y)
        {
            for (std::uint32_t x = 1; x + 1 < w; ++x)
            {
                int sum = 17 * smooth.At(x, y);
                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        sum -= smooth.At(x + dx, y + dy);
                    }
                }
                g.At(x, y) = static_cast<std::uint8_t>(std::clamp(HalfEven(sum, 8), 0, 255));
            }
        }
    }
    return g;
}

// The mosaic view as the filter describes it: even rows green then blue, odd rows red then green.
std::vector<SPlane> MosaicView(const SPlane& p, bool swapRedBlue)
{
    std::vector<SPlane> planes(3, SPlane(p.width, p.height));
    for (std::uint32_t y = 0; y < p.height; ++y)
    {
        for (std::uint32_t x = 0; x < p.width; ++x)
        {
            const bool evenRow = y % 2 == 0;
            const bool evenColumn = x % 2 == 0;
            int plane = evenRow ? (evenColumn ? 1 : 2) : (evenColumn ? 0 : 1);
            if (swapRedBlue && plane != 1)
            {
                plane = 2 - plane;
            }
            planes[plane].At(x, y) = p.At(x, y);
        }
    }
    for (SPlane& plane : planes)
    {
        plane.pixels[0] = 255;
    }
    return planes;
}

std::vector<SPlane> Interleaved(const SPlane& p)
{
    std::vector<SPlane> planes(3, SPlane(p.width, p.height));
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
    {
        planes[i % 3].pixels[i] = p.pixels[i];
    }
    return planes;
}

// Where the red samples sit, by Bayer encoding 1 to 4.
constexpr unsigned kRedColumn[5] = {0, 0, 1, 1, 0};
constexpr unsigned kRedRow[5] = {0, 0, 0, 1, 1};

std::vector<SPlane> Bayer(const SPlane& p, int encoding, bool sharpen)
{
    const unsigned redColumn = kRedColumn[encoding];
    const unsigned redRow = kRedRow[encoding];
    const unsigned greenParity = encoding == 2 || encoding == 4 ? 1 : 0;
    return {RedBlue(p, redColumn, redRow), Green(p, greenParity, sharpen),
            RedBlue(p, 1 - redColumn, 1 - redRow)};
}

SPlane RedSamples(const SPlane& p, int encoding)
{
    SPlane out(p.width / 2, p.height / 2);
    for (std::uint32_t d = 0; d < out.height; ++d)
    {
        for (std::uint32_t k = 0; k < out.width; ++k)
        {
            out.At(k, d) = p.At(kRedColumn[encoding] + 2 * k, kRedRow[encoding] + 2 * d);
        }
    }
    return out;
}

// The encoding the rotated frame has, by stored encoding and angle: +90, 180, −90.
int Turned(int encoding, int angle)
{
    static constexpr int kTable[6][3] = {{0, 0, 0}, {2, 3, 4}, {3, 4, 1}, {4, 1, 2}, {1, 2, 3}, {5, 5, 5}};
    if (angle == 0 || encoding == 6)
    {
        return encoding;
    }
    return kTable[encoding][angle == 90 ? 0 : angle == 180 ? 1 : 2];
}

SPlane Pattern(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    SPlane p(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& value : p.pixels)
    {
        state = state * 1664525u + 1013904223u;
        value = static_cast<std::uint8_t>(state >> 24);
    }
    return p;
}

SPlane PlaneOf(const CByteImage& image, std::uint32_t i)
{
    SPlane plane(image.GetWidth(), image.GetHeight());
    std::memcpy(plane.pixels.data(), image.GetPlane(i), plane.pixels.size());
    return plane;
}

SPlane PlaneOf(const CBWfpImage& image)
{
    SPlane plane(image.GetWidth(), image.GetHeight());
    for (std::size_t i = 0; i < plane.pixels.size(); ++i)
    {
        const float value = image.GetBuffer()[i];
        EXPECT_EQ(std::floor(value), value);
        plane.pixels[i] = static_cast<std::uint8_t>(value);
    }
    return plane;
}

struct SFrameSource
{
    SPlane pixels;
    std::int32_t colorId = 0;
};

// A raw image with one frame per entry; the scanline header of frame 0 gives the size, the first
// frame's unless width or height is given.
CRefPtr<CRawImageData> NewRaw(const std::vector<SFrameSource>& frames, std::int32_t encoding,
                              std::int32_t bytesPerSample = 1, int width = -1, int height = -1)
{
    CRefPtr<CRawImageData> first;
    for (const SFrameSource& source : frames)
    {
        CRefPtr<CRawImageData> frame = new CRawImageData();
        const std::size_t bytes = source.pixels.pixels.size() * static_cast<std::size_t>(bytesPerSample);
        auto buffer = std::make_unique<std::uint8_t[]>(bytes);
        std::memcpy(buffer.get(), source.pixels.pixels.data(), source.pixels.pixels.size());
        frame->SetBuffer(std::move(buffer), static_cast<std::uint32_t>(bytes));
        frame->SetPixelDataType(bytesPerSample);
        frame->SetFrameFormat(encoding, 0, source.colorId);
        if (!first)
        {
            std::uint8_t record[IScanlineHeader::kSubFrameSize] = {1};
            CRefPtr<CZoranUSB2ScanlineHeader> header = new CZoranUSB2ScanlineHeader();
            header->Populate(record, sizeof record);
            header->SetColumnsToSend(
                static_cast<std::uint16_t>(width >= 0 ? width : int(source.pixels.width)), 0);
            header->SetRowsToSend(
                static_cast<std::uint16_t>(height >= 0 ? height : int(source.pixels.height)), 0);
            frame->SetHeader(CRefPtr<IScanlineHeader>(header));
            first = frame;
        }
        else
        {
            first->AppendFrame(CRefPtr<IRawImageData>(frame));
        }
    }
    return first;
}

CRefPtr<CRawImageData> NewRaw(const SPlane& frame, std::int32_t encoding)
{
    return NewRaw({{frame, 0}}, encoding);
}

const std::uint8_t* RawBytes(CRawImageData& raw)
{
    return raw.GetBuffer(0);
}

// Runs action, which must fail with an error of the given key and outer message whose innermost
// cause carries rootMessage.
void ExpectFailure(const std::function<void()>& action, const char* key, const char* message,
                   const char* rootMessage)
{
    try
    {
        action();
        ADD_FAILURE() << "no error; expected " << rootMessage;
    }
    catch (CError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ(key, error->GetKey());
        EXPECT_STREQ(message, error->GetMessage());
        EXPECT_STREQ(rootMessage, error->GetRootCause()->GetMessage());
    }
}

// A 4 × 2 frame R G / G B, worked by hand.
TEST(DemosaicFilterTest, FourByTwoBayerFrameByHand)
{
    SPlane frame(4, 2);
    frame.pixels = {10, 20, 30, 40, 50, 60, 70, 80};
    CDemosaicFilter filter;
    filter.SetImage(NewRaw(frame, 1), false);
    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ((std::vector<std::uint8_t>{10, 20, 30, 30, 10, 20, 30, 30}), PlaneOf(*rgb, 0).pixels);
    EXPECT_EQ((std::vector<std::uint8_t>{50, 20, 40, 40, 50, 50, 70, 70}), PlaneOf(*rgb, 1).pixels);
    EXPECT_EQ((std::vector<std::uint8_t>{60, 60, 70, 80, 60, 60, 70, 80}), PlaneOf(*rgb, 2).pixels);
    EXPECT_EQ(7, rgb->GetPlaneColorId(0));
    EXPECT_EQ(2, rgb->GetPlaneColorId(2));
}

// Every encoding at every right angle, on a frame too small for the vector loops and on one large
// enough for them and for the block-wise rotations (with a strip left over at each side), against
// the per-pixel formulas.
TEST(DemosaicFilterTest, RGBImageOfEveryEncodingAndRotation)
{
    const SPlane frames[] = {Pattern(6, 4, 1), Pattern(70, 36, 2)};
    for (const SPlane& frame : frames)
    {
        for (int encoding = 0; encoding <= 6; ++encoding)
        {
            for (int angle : {0, 90, -90, 180})
            {
                SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height << " encoding "
                                                << encoding << " angle " << angle);
                CRefPtr<CRawImageData> raw = NewRaw(frame, encoding);
                CDemosaicFilter filter;
                filter.SetRotation(angle);
                filter.SetImage(raw, false);
                const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
                ASSERT_TRUE(rgb);
                ASSERT_EQ(3u, rgb->GetChannelCount());

                const SPlane rotated = encoding == 6 ? frame : Rotated(frame, angle);
                const int effective = Turned(encoding, angle);
                std::vector<SPlane> expected;
                if (effective == 0)
                {
                    expected.assign(3, rotated);
                }
                else if (effective == 5)
                {
                    expected = MosaicView(rotated, false);
                }
                else if (effective == 6)
                {
                    expected = Interleaved(rotated);
                }
                else
                {
                    expected = Bayer(rotated, effective, false);
                }
                for (std::uint32_t i = 0; i < 3; ++i)
                {
                    const SPlane actual = PlaneOf(*rgb, i);
                    EXPECT_EQ(rotated.width, actual.width);
                    EXPECT_EQ(rotated.height, actual.height);
                    EXPECT_EQ(expected[i].pixels, actual.pixels) << "plane " << i;
                }
                // The raw frame is shared with saving and background subtraction.
                EXPECT_EQ(0, std::memcmp(frame.pixels.data(), RawBytes(*raw), frame.pixels.size()));
            }
        }
    }
}

// A rotated frame is turned band by band as it is demosaiced: frames of several bands each way, with
// strips past the whole blocks, and once with the frame turned already by another product.
TEST(DemosaicFilterTest, BayerImageOfFramesOfSeveralBands)
{
    const SPlane frames[] = {Pattern(38, 134, 20), Pattern(134, 38, 21)};
    for (const SPlane& frame : frames)
    {
        for (int encoding = 1; encoding <= 4; ++encoding)
        {
            for (int angle : {0, 90, -90, 180})
            {
                for (bool turnedBefore : {false, true})
                {
                    SCOPED_TRACE(testing::Message()
                                 << frame.width << "x" << frame.height << " encoding " << encoding
                                 << " angle " << angle << " turned before " << turnedBefore);
                    CDemosaicFilter filter;
                    filter.SetRotation(angle);
                    filter.SetImage(NewRaw(frame, encoding), false);
                    if (turnedBefore)
                    {
                        filter.GetRawFloatImage();
                    }
                    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
                    const std::vector<SPlane> expected =
                        Bayer(Rotated(frame, angle), Turned(encoding, angle), false);
                    for (std::uint32_t i = 0; i < 3; ++i)
                    {
                        EXPECT_EQ(expected[i].pixels, PlaneOf(*rgb, i).pixels) << "plane " << i;
                    }
                }
            }
        }
    }
}

// A half turn once rotated the raw buffer in place: the frame changed under its other users, and
// the next demosaic of the same raw image saw it turned twice.
TEST(DemosaicFilterTest, HalfTurnLeavesTheRawFrameAsItWas)
{
    const SPlane frame = Pattern(70, 6, 3);
    CRefPtr<CRawImageData> raw = NewRaw(frame, 2);
    CDemosaicFilter filter;
    filter.SetRotation(180);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        filter.SetImage(raw, false);
        const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
        EXPECT_EQ(Bayer(Rotated(frame, 180), 4, false)[0].pixels, PlaneOf(*rgb, 0).pixels);
        CRefPtr<CByteImage> red;
        filter.GetRedImage(red);
        EXPECT_EQ(RedSamples(Rotated(frame, 180), 4).pixels, PlaneOf(*red, 0).pixels);
        EXPECT_EQ(0, std::memcmp(frame.pixels.data(), RawBytes(*raw), frame.pixels.size()));
    }
}

// Interleaved frames are split over every byte, also where width × height is no multiple of 3 and
// the width is odd; the routine once stopped after 3 × height bytes.
TEST(DemosaicFilterTest, InterleavedFrameIsSplitWhole)
{
    for (const SPlane& frame : {Pattern(6, 4, 4), Pattern(5, 4, 5), Pattern(70, 6, 6)})
    {
        SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height);
        CDemosaicFilter filter;
        filter.SetImage(NewRaw(frame, 6), false);
        const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
        const std::vector<SPlane> expected = Interleaved(frame);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(expected[i].pixels, PlaneOf(*rgb, i).pixels) << "plane " << i;
        }
    }
}

TEST(DemosaicFilterTest, SharpenedGreenAndTheCachedImage)
{
    const SPlane frame = Pattern(70, 6, 7);
    CDemosaicFilter filter;
    filter.SetImage(NewRaw(frame, 3), false);
    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(true, false);
    const std::vector<SPlane> expected = Bayer(frame, 3, true);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].pixels, PlaneOf(*rgb, i).pixels) << "plane " << i;
    }
    // Until the next SetImage the same image comes back, whatever the sharpen flag.
    EXPECT_EQ(rgb.Get(), filter.GetRGBImage(false, false).Get());
    EXPECT_EQ(expected[1].pixels, PlaneOf(*rgb, 1).pixels);
}

TEST(DemosaicFilterTest, KeepReusesTheImageAndRecomputes)
{
    CRefPtr<CRawImageData> first = NewRaw(Pattern(8, 4, 8), 1);
    const SPlane second = Pattern(8, 4, 9);
    CDemosaicFilter filter;
    filter.SetImage(first, false);
    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, true);
    filter.SetImage(NewRaw(second, 1), true);
    EXPECT_EQ(rgb.Get(), filter.GetRGBImage(false, true).Get());
    EXPECT_EQ(Bayer(second, 1, false)[1].pixels, PlaneOf(*rgb, 1).pixels);
    filter.SetImage(first, false);
    EXPECT_NE(rgb.Get(), filter.GetRGBImage(false, true).Get());
}

TEST(DemosaicFilterTest, RedImageOfEveryBayerEncodingAndRotation)
{
    const SPlane frame = Pattern(70, 6, 10);
    for (int encoding = 1; encoding <= 4; ++encoding)
    {
        for (int angle : {0, 90, -90, 180})
        {
            SCOPED_TRACE(testing::Message() << "encoding " << encoding << " angle " << angle);
            CDemosaicFilter filter;
            filter.SetRotation(angle);
            filter.SetImage(NewRaw(frame, encoding), false);
            CRefPtr<CByteImage> red;
            filter.GetRedImage(red);
            ASSERT_TRUE(red);
            const SPlane expected = RedSamples(Rotated(frame, angle), Turned(encoding, angle));
            EXPECT_EQ(expected.width, red->GetWidth());
            EXPECT_EQ(expected.pixels, PlaneOf(*red, 0).pixels);
            CRefPtr<CBWfpImage> redFloat;
            filter.GetRedFloatImage(redFloat);
            EXPECT_EQ(expected.pixels, PlaneOf(*redFloat).pixels);
        }
    }
}

TEST(DemosaicFilterTest, RedImageWithoutMosaic)
{
    const SPlane frame = Pattern(6, 4, 11);
    CDemosaicFilter filter;
    filter.SetImage(NewRaw(frame, 0), false);
    CRefPtr<CByteImage> red;
    filter.GetRedImage(red);
    EXPECT_EQ(frame.pixels, PlaneOf(*red, 0).pixels);
    // With option 1 set, a frame without mosaic is sampled as G R / B G at half size.
    filter.SetOptions(true, false, false);
    filter.SetImage(NewRaw(frame, 0), false);
    red = nullptr;
    filter.GetRedImage(red);
    EXPECT_EQ(RedSamples(frame, 2).pixels, PlaneOf(*red, 0).pixels);
}

TEST(DemosaicFilterTest, FloatChannels)
{
    const SPlane frame = Pattern(70, 6, 12);
    CDemosaicFilter filter;
    filter.SetRotation(-90);
    const std::vector<SPlane> expected = Bayer(Rotated(frame, -90), Turned(2, -90), false);
    for (std::uint32_t channel = 0; channel < 3; ++channel)
    {
        filter.SetImage(NewRaw(frame, 2), false);
        const CRefPtr<CBWfpImage> image = filter.GetFloatChannel(channel);
        EXPECT_EQ(expected[channel].pixels, PlaneOf(*image).pixels) << "channel " << channel;
    }
    filter.SetImage(NewRaw(frame, 2), false);
    ExpectFailure([&] { filter.GetFloatChannel(3); }, "CError", "Could not extract floating point image",
                  "Cannot extract channel 3 from a 3 channel image");
    // Once the RGB image exists its planes are the channels.
    filter.GetRGBImage(false, false);
    EXPECT_EQ(expected[2].pixels, PlaneOf(*filter.GetFloatChannel(2)).pixels);
    EXPECT_EQ(Rotated(frame, -90).pixels, PlaneOf(*filter.GetRawFloatImage()).pixels);
    CRefPtr<CBWfpImage> rotated;
    filter.GetRotatedFloatImage(rotated);
    EXPECT_EQ(Rotated(frame, -90).pixels, PlaneOf(*rotated).pixels);
}

// An encoding set after SetImage holds until the next one; a mosaic view of an R G / G B frame puts
// red and blue the other way round.
TEST(DemosaicFilterTest, MosaicViewOfAnRGGBFrame)
{
    const SPlane frame = Pattern(70, 6, 23);
    CDemosaicFilter filter;
    filter.SetImage(NewRaw(frame, 1), false);
    filter.SetColorEncoding(5);
    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
    const std::vector<SPlane> expected = MosaicView(frame, true);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].pixels, PlaneOf(*rgb, i).pixels) << "plane " << i;
    }
    filter.SetImage(NewRaw(frame, 1), false);
    EXPECT_EQ(1, filter.GetColorEncoding());
}

// A chain of frames without mosaic: one plane per frame, rotated, with the frames' colour ids.
TEST(DemosaicFilterTest, ChainOfUnmosaickedFrames)
{
    const std::vector<SFrameSource> frames = {
        {Pattern(6, 4, 13), 7}, {Pattern(6, 4, 14), 4}, {Pattern(6, 4, 15), 2}};
    CRefPtr<CRawImageData> raw = NewRaw(frames, 0);
    CDemosaicFilter filter;
    filter.SetRotation(90);
    filter.SetImage(raw, false);
    const CRefPtr<CByteImage> rgb = filter.GetRGBImage(false, false);
    CRefPtr<CByteImage> channels;
    filter.GetRGBChannels(channels);
    ASSERT_EQ(3u, channels->GetChannelCount());
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const SPlane rotated = Rotated(frames[i].pixels, 90);
        EXPECT_EQ(rotated.pixels, PlaneOf(*rgb, i).pixels) << "plane " << i;
        EXPECT_EQ(frames[i].colorId, rgb->GetPlaneColorId(i));
        EXPECT_EQ(rotated.pixels, PlaneOf(*channels, i).pixels) << "channel " << i;
        EXPECT_EQ(0, std::memcmp(frames[i].pixels.pixels.data(), raw->GetFrame(i)->GetBuffer(0), 24));
    }
    // The +90 example: the frame's bottom-left pixel comes first.
    EXPECT_EQ(frames[0].pixels.At(0, 3), channels->GetPlane(0)[0]);
    CRefPtr<CByteImage> four = new CByteImage(4);
    ExpectFailure([&] { filter.GetRGBChannels(four); }, "CError", "Error in GetRGBChannels()",
                  "Dest image has 4 ch., more than 3 ch. input image.");
}

TEST(DemosaicFilterTest, ProductsWithoutAnImage)
{
    CDemosaicFilter filter;
    EXPECT_FALSE(filter.GetRGBImage(false, false));
    EXPECT_FALSE(filter.GetFloatChannel(0));
    EXPECT_EQ(0u, filter.GetRawFloatImage()->GetWidth());
    CRefPtr<CByteImage> image;
    filter.GetRedImage(image);
    filter.GetRGBChannels(image);
    EXPECT_FALSE(image);
    filter.SetImage(nullptr, false);
    EXPECT_FALSE(filter.GetRGBImage(false, false));
}

TEST(DemosaicFilterTest, OddSizes)
{
    for (int encoding = 0; encoding <= 6; ++encoding)
    {
        for (const auto& [width, height] : {std::pair{5u, 4u}, std::pair{6u, 5u}})
        {
            SCOPED_TRACE(testing::Message() << "encoding " << encoding << " " << width << "x" << height);
            CDemosaicFilter filter;
            filter.SetImage(NewRaw(Pattern(width, height, 16), encoding), false);
            if (encoding == 6 && width % 2 == 1)
            {
                EXPECT_TRUE(filter.GetRGBImage(false, false));
                continue;
            }
            ExpectFailure([&] { filter.GetRGBImage(false, false); }, "CDemosaicFilterError",
                          "Could not extract RGB image",
                          "RAW image size must be even, for both height and width!");
        }
    }
}

// Failure texts: what the caller sees outside and what went wrong inside.
TEST(DemosaicFilterTest, FailureTexts)
{
    const char* const eightBit = "8 bit RAW image is required in order for demosaicing into 8 bit RGB image ";
    struct SCase
    {
        const char* name;
        std::function<CRefPtr<CRawImageData>()> raw;
        std::int32_t angle;
        std::function<void(CDemosaicFilter&)> action;
        const char* key;
        const char* message;
        const char* rootMessage;
    };
    const auto sixteenBit = [] { return NewRaw({{Pattern(6, 4, 17), 0}}, 1, 2); };
    const auto bayer = [] { return NewRaw(Pattern(6, 4, 18), 1); };
    const SCase cases[] = {
        {"16-bit RGB", sixteenBit, 0, [](CDemosaicFilter& f) { f.GetRGBImage(false, false); },
         "CDemosaicFilterError", "Could not extract RGB image", eightBit},
        {"16-bit float", sixteenBit, 0, [](CDemosaicFilter& f) { f.GetFloatChannel(0); }, "CError",
         "Could not extract floating point image", eightBit},
        {"16-bit channels", sixteenBit, 0,
         [](CDemosaicFilter& f)
         {
             CRefPtr<CByteImage> image;
             f.GetRGBChannels(image);
         },
         "CError", "Error in GetRGBChannels()", eightBit},
        {"16-bit red", sixteenBit, 0,
         [](CDemosaicFilter& f)
         {
             CRefPtr<CByteImage> image;
             f.GetRedImage(image);
         },
         "CDemosaicFilterError", "Could not extract Non-interlaced color channel image", eightBit},
        {"16-bit raw float", sixteenBit, 0, [](CDemosaicFilter& f) { f.GetRawFloatImage(); },
         "CDemosaicFilterError", "8 bit RAW image is required in RotateBuffer()",
         "8 bit RAW image is required in RotateBuffer()"},
        {"arbitrary angle", bayer, 45, [](CDemosaicFilter& f) { f.GetRGBImage(false, false); },
         "CDemosaicFilterError", "Could not extract RGB image",
         "Can not use arbitrary angle. Only right angles supported in ComputeRotatedBufferSize()"},
        {"unknown encoding turned", bayer, 90,
         [](CDemosaicFilter& f)
         {
             f.SetColorEncoding(7);
             f.GetRGBImage(false, false);
         },
         "CDemosaicFilterError", "Could not extract RGB image",
         "Unhandled Bayer pattern. Please update code."},
        {"unknown encoding", bayer, 0,
         [](CDemosaicFilter& f)
         {
             f.SetColorEncoding(7);
             f.GetRGBImage(false, false);
         },
         "CDemosaicFilterError", "Could not extract RGB image", "RGB encoding order not supported yet."},
        {"one column pair", [] { return NewRaw(Pattern(2, 4, 19), 1); }, 0,
         [](CDemosaicFilter& f) { f.GetRGBImage(false, false); }, "CDemosaicFilterError",
         "Could not extract RGB image", "Error in ISignalProcessingPrimitives::AddArrayToArray"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDemosaicFilter filter;
        filter.SetRotation(c.angle);
        filter.SetImage(c.raw(), false);
        ExpectFailure([&] { c.action(filter); }, c.key, c.message, c.rootMessage);
    }
}

TEST(DemosaicFilterTest, OneColumnPairFailsInThePrimitives)
{
    CDemosaicFilter filter;
    filter.SetImage(NewRaw(Pattern(2, 4, 20), 1), false);
    try
    {
        filter.GetRGBImage(false, false);
        ADD_FAILURE() << "no error";
    }
    catch (CError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("CPerformancePrimitivesError", error->GetRootCause()->GetKey());
    }
}

TEST(DemosaicFilterTest, SetImageFailures)
{
    struct SCase
    {
        const char* name;
        std::function<CRefPtr<CRawImageData>()> raw;
        const char* rootMessage;
    };
    const SCase cases[] = {
        {"zero width",
         [] {
             return NewRaw({{Pattern(2, 2, 21), 0}}, 1, 1, 0, 480);
         },
         "Zero image size in CDemosaicFilter::SetImage()"},
        // The header promises more than the frame holds: reading it would run past its end.
        {"short frame",
         [] {
             return NewRaw({{Pattern(6, 4, 22), 0}}, 1, 1, 8, 4);
         },
         "RAW frame #0 holds 24 bytes, 32 expected"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDemosaicFilter filter;
        ExpectFailure([&] { filter.SetImage(c.raw(), false); }, "CError",
                      "Could not set RGB image in SetImage()", c.rootMessage);
        EXPECT_FALSE(filter.GetRGBImage(false, false));
    }
}
} // namespace
