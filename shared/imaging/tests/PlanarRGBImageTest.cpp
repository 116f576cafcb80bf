#include "shared/imaging/PlanarRGBImage.h"

#include "shared/imaging/tests/ImageTestSupport.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace
{
using CImage8 = CPlanarRGBImage<std::uint8_t>;
using CImage16 = CPlanarRGBImage<std::uint16_t>;

// An image whose pixel (x, y) holds x + 10 y + 100 p in plane p.
template <class T>
CRefPtr<CPlanarRGBImage<T>> Numbered(std::uint32_t planes, std::uint32_t w, std::uint32_t h)
{
    CRefPtr<CPlanarRGBImage<T>> image(new CPlanarRGBImage<T>(planes, w, h));
    for (std::uint32_t y = 0; y < h; ++y)
    {
        for (std::uint32_t x = 0; x < w; ++x)
        {
            T values[8];
            for (std::uint32_t p = 0; p < planes; ++p)
            {
                values[p] = static_cast<T>(x + 10 * y + 100 * p);
            }
            image->SetPixel(x, y, values);
        }
    }
    return image;
}

TEST(PlanarRGBImageTest, PlanesAreFoundByColourId)
{
    CRefPtr<CImage8> empty(new CImage8(3));
    EXPECT_EQ(empty->GetPlane(0), nullptr);
    EXPECT_EQ(empty->GetPlaneByColorId(eColorIdRed), nullptr);
    EXPECT_EQ(empty->FindPlaneByColorId(eColorIdRed), -1);

    CRefPtr<CImage8> image(new CImage8(3, 4, 2));
    EXPECT_EQ(image->GetPlaneColorId(0), 7);
    EXPECT_EQ(image->GetPlaneColorId(1), 4);
    EXPECT_EQ(image->GetPlaneColorId(2), 2);
    EXPECT_EQ(image->GetPlaneColorId(3), 0);
    EXPECT_EQ(image->FindPlaneByColorId(eColorIdGreen), 1);
    EXPECT_EQ(image->GetPlaneByColorId(eColorIdBlue), image->GetPlane(2));
    EXPECT_EQ(image->GetPlaneByColorId(9), nullptr);
    EXPECT_EQ(image->SetPlaneColorId(5, 9), 5u);
    EXPECT_EQ(image->FindPlaneByColorId(9), -1);
}

TEST(PlanarRGBImageTest, ReleasingPlanesCutsTheImageDown)
{
    CRefPtr<CImage16> image(new CImage16(7, 4, 2));
    image->SetPlaneColorId(4, 99);
    image->ReleasePlanesFrom(7);
    EXPECT_EQ(image->GetChannelCount(), 7u);
    image->ReleasePlanesFrom(3);
    EXPECT_EQ(image->GetChannelCount(), 3u);
    EXPECT_EQ(image->GetPlane(3), nullptr);
    EXPECT_EQ(image->FindPlaneByColorId(99), -1);
    EXPECT_EQ(image->FindPlaneByColorId(eColorIdBlue), 2);
    EXPECT_EQ(image->GetWidth(), 4u);
    // More planes than it holds would point past the plane array.
    image->ReleasePlanesFrom(9);
    EXPECT_EQ(image->GetChannelCount(), 3u);
    image->DestroyImage();
    EXPECT_EQ(image->GetPlane(0), nullptr);
}

TEST(PlanarRGBImageTest, InterlacedWidthAndFlag)
{
    CRefPtr<CImage8> image(new CImage8(1, 1920, 2));
    // A refused flag leaves the image as it was.
    EXPECT_EQ(RaisedChain([&] { image->SetInterlaced(true, 0); }),
              (std::vector<std::string>{"Error in CPlanarRGBImage::SetInterlaced().",
                                        "Zero color chanels in interlaced images."}));
    EXPECT_FALSE(image->IsInterlaced());
    EXPECT_EQ(image->GetWidth(), 1920u);
    image->SetInterlaced(true, 3);
    EXPECT_EQ(image->GetWidth(), 640u);
    EXPECT_EQ(image->GetChannelCount(), 1u);
    // Four interleaved values per pixel make a quarter of the row length.
    image->SetInterlaced(true, 4);
    EXPECT_EQ(image->GetWidth(), 480u);
    image->SetInterlaced(false, 0);
    EXPECT_EQ(image->GetWidth(), 1920u);
}

TEST(PlanarRGBImageTest, PaddedRowsAndFillingLeaveThePaddingAlone)
{
    // A padded row holds r elements, r being the row's byte length rounded up to a multiple of 4.
    struct SCase
    {
        std::uint32_t width, pitch8, pitch16, pitchFloat;
    };
    for (const SCase& c : {SCase{5, 8, 24, 80}, SCase{4, 4, 16, 64}, SCase{3, 4, 16, 48}})
    {
        CRefPtr<CImage8> bytes(new CImage8(1));
        // A second creation must give the first planes back (the leak checker of the sanitizer build).
        bytes->CreatePaddedImage(c.width, 2);
        bytes->CreatePaddedImage(c.width, 2);
        EXPECT_EQ(bytes->GetPitch(), c.pitch8) << c.width;
        CRefPtr<CImage16> wide(new CImage16(1));
        wide->CreatePaddedImage(c.width, 2);
        EXPECT_EQ(wide->GetPitch(), c.pitch16) << c.width;
        CRefPtr<CPlanarRGBImage<float>> floats(new CPlanarRGBImage<float>(1));
        floats->CreatePaddedImage(c.width, 2);
        EXPECT_EQ(floats->GetPitch(), c.pitchFloat) << c.width;
        EXPECT_TRUE(floats->IsPadded());
    }

    const std::uint8_t one = 1;
    CRefPtr<CImage8> image(new CImage8(2));
    image->CreatePaddedImage(5, 2, &one);
    for (std::uint32_t p = 0; p < 2; ++p)
    {
        std::fill(image->GetPlane(p) + 5, image->GetPlane(p) + 8, 0xEE);
        std::fill(image->GetPlane(p) + 13, image->GetPlane(p) + 16, 0xEE);
    }
    image->SetImageToValue(9);
    for (std::uint32_t p = 0; p < 2; ++p)
    {
        const std::uint8_t* plane = image->GetPlane(p);
        EXPECT_EQ(
            std::vector<std::uint8_t>(plane, plane + 16),
            (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 0xEE, 0xEE, 0xEE, 9, 9, 9, 9, 9, 0xEE, 0xEE, 0xEE}));
    }
}

TEST(PlanarRGBImageTest, CropsAndCopies)
{
    CRefPtr<CImage16> image = Numbered<std::uint16_t>(3, 4, 3);
    image->SetPlaneColorId(1, 42);
    CRefPtr<CImage16> crop = image->Crop(1, 1, 2, 2, true);
    ASSERT_TRUE(crop);
    EXPECT_TRUE(crop->IsPadded());
    std::uint16_t pixel[3];
    crop->GetPixel(1, 1, pixel);
    EXPECT_EQ(pixel[0], 2 + 20);
    EXPECT_EQ(pixel[2], 222);
    EXPECT_EQ(crop->FindPlaneByColorId(42), 1);

    EXPECT_EQ(RaisedChain([&] { image->CropInPlace(3, 0, 2, 1); }),
              (std::vector<std::string>{"Cannot crop into larger image!"}));
    EXPECT_EQ(image->GetWidth(), 4u);

    image->CropInPlace(2, 1, 2, 2);
    EXPECT_EQ(image->GetWidth(), 2u);
    image->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel[1], 2 + 10 + 100);

    CRefPtr<CImage16> copy(new CImage16(1));
    copy->CopyFrom(crop.Get());
    EXPECT_EQ(copy->GetChannelCount(), 3u);
    EXPECT_TRUE(copy->IsPadded());
    copy->GetPixel(1, 0, pixel);
    EXPECT_EQ(pixel[2], 2 + 10 + 200);
    EXPECT_EQ(copy->FindPlaneByColorId(42), 1);

    CRefPtr<CImage16> interlaced(new CImage16(1, 6, 1));
    interlaced->SetInterlaced(true, 3);
    copy->CopyFrom(interlaced.Get());
    EXPECT_EQ(copy->GetPlane(0), nullptr);
}

TEST(PlanarRGBImageTest, InterlacedPixelsLieSideBySide)
{
    CRefPtr<CImage8> image(new CImage8(1, 12, 2));
    image->SetInterlaced(true, 3);
    const std::uint8_t in[] = {1, 2, 3};
    image->SetPixel(2, 1, in);
    EXPECT_EQ(image->GetPlane(0)[12 + 6], 1);
    EXPECT_EQ(image->GetPlane(0)[12 + 8], 3);
}

TEST(PlanarRGBImageTest, ResizesOnlyEightBitInterlacedImages)
{
    // Rows of 5 pixels are 15 bytes: not a multiple of 4, so the rows must be read with the pitch.
    CRefPtr<CImage8> image(new CImage8(1, 15, 2));
    std::fill(image->GetPlane(0), image->GetPlane(0) + 15, 10);
    std::fill(image->GetPlane(0) + 15, image->GetPlane(0) + 30, 200);
    EXPECT_FALSE(image->Resize(5, 2, 0));
    image->SetInterlaced(true, 3);
    ASSERT_TRUE(image->Resize(5, 2, 0));
    EXPECT_EQ(image->GetPitch(), 16u);
    EXPECT_TRUE(image->IsPadded());
    for (int x = 0; x < 15; ++x)
    {
        ASSERT_EQ(image->GetPlane(0)[x], 10) << x;
        ASSERT_EQ(image->GetPlane(0)[16 + x], 200) << x;
    }
    ASSERT_TRUE(image->Resize(9, 6, 0));
    EXPECT_EQ(image->GetWidth(), 9u);
    EXPECT_EQ(image->GetHeight(), 6u);
    EXPECT_EQ(image->GetPitch(), 28u);
    EXPECT_FALSE(image->Resize(0xFFFFFFFFu, 0xFFFFFFFFu, 0));
    EXPECT_EQ(image->GetWidth(), 9u);
    image->SetInterlaced(true, 4);
    EXPECT_FALSE(image->Resize(4, 4, 0));
    EXPECT_EQ(image->GetHeight(), 6u);

    CRefPtr<CImage16> wide(new CImage16(1, 6, 2));
    EXPECT_FALSE(wide->Resize(4, 4, 0));
    wide->SetInterlaced(true, 3);
    EXPECT_EQ(RaisedChain([&] { wide->Resize(4, 4, 0); }),
              (std::vector<std::string>{"Can resize only 8 bit images"}));
}

TEST(PlanarRGBImageTest, MemoryThatCannotBeHadLeavesAnEmptyImage)
{
    CScopedTestRegistry registry;
    CRefPtr<CImage8> image(new CImage8(3));
    image->CreateImage(100000, 100000);
    EXPECT_EQ(image->GetPlane(0), nullptr);
    EXPECT_EQ(image->GetWidth(), 0u);
    ASSERT_EQ(registry.Handled().size(), 1u);
    EXPECT_EQ(registry.Handled()[0].message,
              "Could not allocate 10000000000 bytes while creating Planar Image (plane 1/3).");
    EXPECT_EQ(registry.Handled()[0].topic, "Performance.Ram.Critical");
    EXPECT_EQ(registry.Handled()[0].severity, 1);
}

class PlanarRawFileTest : public CImageFolderTest
{
};

TEST_F(PlanarRawFileTest, WritesTheHeaderAndEveryPlane)
{
    CRefPtr<CImage16> image = Numbered<std::uint16_t>(2, 4, 3);
    const std::string path = PathOf("dump.raw");
    ASSERT_EQ(image->WriteRawFile(path.c_str()), 1);
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12),
              (std::vector<unsigned char>{2, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0}));
    // Plane 1, pixel (3, 2) = 3 + 20 + 100, little-endian.
    EXPECT_EQ(bytes[12 + 24 + 22], 123);
    EXPECT_EQ(bytes[12 + 24 + 23], 0);

    // Padded rows (rows of r elements, r the row's byte length rounded up to 4) come out as the row length of
    // each row.
    CRefPtr<CImage8> padded(new CImage8(1));
    padded->CreatePaddedImage(3, 2);
    const std::uint8_t row0[] = {1, 2, 3, 0}, row1[] = {4, 5, 6, 0};
    std::copy(row0, row0 + 4, padded->GetPlane(0));
    std::copy(row1, row1 + 4, padded->GetPlane(0) + 4);
    ASSERT_EQ(padded->WriteRawFile(path.c_str()), 1);
    const auto tight = ReadBytes(path);
    EXPECT_EQ(std::vector<unsigned char>(tight.begin() + 12, tight.end()),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(image->WriteRawFile(PathOf("missing/dump.raw").c_str()), -1);
}

// A full disk is simulated with a file size limit in a child process: the write fails the way it
// would on a full disk. The earlier dump must stay whole and no partial file may be left behind.
TEST_F(PlanarRawFileTest, AFullDiskLeavesTheEarlierFileWhole)
{
    const std::string path = PathOf("dump.raw");
    CRefPtr<CImage8> small = Numbered<std::uint8_t>(1, 4, 4);
    ASSERT_EQ(small->WriteRawFile(path.c_str()), 1);
    const auto before = ReadBytes(path);

    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &size);
        CRefPtr<CImage8> large(new CImage8(3, 200, 200));
        ::_exit(large->WriteRawFile(path.c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"dump.raw"}));
}
} // namespace
