#include "shared/imaging/JpegFileHandler.h"

#include "shared/imaging/ImageManager.h"
#include "shared/imaging/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace imagetest;

namespace
{
const char* const kUnsupportedType = "Unsupported image type (only 8-bit RGB + RGBA are supported).";

class CJpegFileHandlerTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_manager->RegisterFileHandler(m_handler.Get(), 2);
    }

    static std::string ReadContext(const std::string& path)
    {
        return "Tried to read a JPEG from \"" + path + "\" in method ReadImageFromFile()";
    }
    static std::string WriteContext(const std::string& path)
    {
        return "Tried to write an image to file \"" + path + "\" in method WriteImageToFile()";
    }

    CRefPtr<CImageManager> m_manager{new CImageManager()};
    CRefPtr<CJpegFileHandler> m_handler{new CJpegFileHandler()};
};
} // namespace

TEST_F(CJpegFileHandlerTest, ReadsOnlyTheInterleavedImageTypes)
{
    const std::string path = PathOf("a.jpg");
    MakeJpegWithCjpeg(m_folder, Gradient(8, 8), "", path);
    for (const std::int32_t type : {0, 4, 5, 6})
    {
        CRefPtr<IImageReference> image;
        EXPECT_EQ(ChainOf([&] { m_handler->ReadImageFromFile(image, path.c_str(), type, 2); }),
                  (std::vector<std::string>{ReadContext(path), kUnsupportedType}));
        EXPECT_FALSE(image);
    }
}

TEST_F(CJpegFileHandlerTest, AMissingFileCannotBeOpened)
{
    const std::string path = PathOf("absent.jpg");
    CRefPtr<IImageReference> image;
    EXPECT_EQ(ChainOf([&] { m_handler->ReadImageFromFile(image, path.c_str(), 2, 2); }),
              (std::vector<std::string>{ReadContext(path), "Couldn't open the image to read it from file."}));
}

// A 5 × 2 file whose top row is orange and bottom row sky blue, coded without chroma subsampling
// so that each row keeps its colour.
TEST_F(CJpegFileHandlerTest, EachTypeHoldsTheFileBottomUpInItsChannelOrder)
{
    SPixmap pixmap{5, 2, 3, {}};
    for (int i = 0; i < 5; ++i)
    {
        pixmap.bytes.insert(pixmap.bytes.end(), {250, 128, 5});
    }
    for (int i = 0; i < 5; ++i)
    {
        pixmap.bytes.insert(pixmap.bytes.end(), {5, 128, 250});
    }
    const std::string path = PathOf("five-by-two.jpg");
    MakeJpegWithCjpeg(m_folder, pixmap, "-quality 100 -sample 1x1", path);

    struct SCase
    {
        std::int32_t type;
        std::uint32_t pitch;
        std::vector<int> top; // a pixel of the file's top row, as the type stores it
        std::vector<int> bottom;
    };
    for (const SCase& c :
         {SCase{1, 16, {250, 128, 5}, {5, 128, 250}}, SCase{2, 15, {5, 128, 250}, {250, 128, 5}},
          SCase{3, 20, {5, 128, 250, 255}, {250, 128, 5, 255}}})
    {
        SCOPED_TRACE(c.type);
        CRefPtr<IImageReference> reference = m_manager->ReadImageFromFile(path.c_str(), c.type, 0);
        CRefPtr<IImage<std::uint8_t>> image = ImageOfSize(reference.Get(), c.type, 5, 2, c.pitch);
        ASSERT_TRUE(image);
        const std::size_t bytesPerPixel = c.top.size();
        for (std::uint32_t x = 0; x < 5; ++x)
        {
            // Row 1 in memory is the file's first row.
            const std::uint8_t* top = image->GetBuffer() + c.pitch + x * bytesPerPixel;
            const std::uint8_t* bottom = image->GetBuffer() + x * bytesPerPixel;
            for (std::size_t i = 0; i < bytesPerPixel; ++i)
            {
                EXPECT_NEAR(top[i], c.top[i], 4) << "x " << x << " byte " << i;
                EXPECT_NEAR(bottom[i], c.bottom[i], 4) << "x " << x << " byte " << i;
            }
        }
    }
}

TEST_F(CJpegFileHandlerTest, AnImageWrittenAndReadBackKeepsOrientationAndChannels)
{
    const SPixmap pixmap = Gradient(37, 23);
    for (const std::int32_t type : {1, 2, 3})
    {
        SCOPED_TRACE(type);
        const std::string path = PathOf("round-trip-" + std::to_string(type) + ".jpg");
        m_manager->WriteImageToFile(ImageOf(pixmap, type).Get(), path.c_str(), 2);
        CRefPtr<IImageReference> back = m_manager->ReadImageFromFile(path.c_str(), type, 0);
        ASSERT_TRUE(back);
        EXPECT_TRUE(WithinJpegTolerance(PixmapOf(*back), pixmap));
    }
}

// Planar images carry red in the plane of colour id 7 (plane 0 as created), not in plane 2.
TEST_F(CJpegFileHandlerTest, APlanarImageIsWrittenByColourId)
{
    struct SCase
    {
        const char* name;
        std::int32_t ids[3]; // colour ids of planes 0, 1, 2
        int fullPlane;       // the plane set to 255; the others are 0
        std::vector<int> colour;
    };
    for (const SCase& c : {SCase{"plane 0 is red as created", {7, 4, 2}, 0, {255, 0, 0}},
                           SCase{"plane 0 relabelled blue", {2, 4, 7}, 0, {0, 0, 255}},
                           SCase{"plane 2 relabelled red", {2, 4, 7}, 2, {255, 0, 0}}})
    {
        SCOPED_TRACE(c.name);
        CRefPtr<CPlanarRGBImage<std::uint8_t>> planar(new CPlanarRGBImage<std::uint8_t>(3));
        const std::uint8_t zero = 0;
        planar->CreateImage(16, 8, &zero);
        for (int plane = 0; plane < 3; ++plane)
        {
            planar->SetPlaneColorId(plane, c.ids[plane]);
        }
        std::fill_n(planar->GetPlane(c.fullPlane), planar->GetPitch() * 8, std::uint8_t{255});
        CRefPtr<IImageReference> reference(new CImageReference<std::uint8_t>(planar, 4));
        const std::string path = PathOf("planar.jpg");
        m_manager->WriteImageToFile(reference.Get(), path.c_str(), 2);

        const SPixmap decoded = DecodeWithDjpeg(m_folder, path);
        ASSERT_EQ(decoded.bytes.size(), 16u * 8 * 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(decoded.bytes[i], c.colour[i], 3) << "channel " << i;
        }
    }
}

TEST_F(CJpegFileHandlerTest, APlanarImageIsWrittenTopDown)
{
    const SPixmap pixmap = Gradient(24, 16);
    const std::string path = PathOf("planar-gradient.jpg");
    m_manager->WriteImageToFile(ImageOf(pixmap, 4).Get(), path.c_str(), 2);
    EXPECT_TRUE(WithinJpegTolerance(DecodeWithDjpeg(m_folder, path), pixmap));
}

TEST_F(CJpegFileHandlerTest, WritesOnlyEightBitImageTypes)
{
    const std::string path = PathOf("planar16.jpg");
    CRefPtr<IImageReference> planar16 = m_manager->CreateImage(5, 4, 4, true);
    EXPECT_EQ(ChainOf([&] { m_manager->WriteImageToFile(planar16.Get(), path.c_str(), 2); }),
              (std::vector<std::string>{"Tried to write the image to a file \"" + path +
                                            "\" in method WriteImageToFile()",
                                        WriteContext(path), kUnsupportedType}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CJpegFileHandlerTest, WritingIntoAMissingFolderFailsWhateverTheFileType)
{
    const std::string path = PathOf("no-such-folder/a.jpg");
    CRefPtr<IImageReference> image = ImageOf(Gradient(4, 4), 2);
    for (const std::int32_t fileType : {0, 2, 99})
    {
        EXPECT_EQ(ChainOf([&] { m_handler->WriteImageToFile(image.Get(), path.c_str(), fileType); }),
                  (std::vector<std::string>{WriteContext(path),
                                            "Couldn't write to JPEG file. Bad path or access denied."}));
    }
}

TEST_F(CJpegFileHandlerTest, WritingWithoutAnImageFailsAndCreatesNoFile)
{
    const std::string path = PathOf("nothing.jpg");
    const std::vector<std::string> chain =
        ChainOf([&] { m_handler->WriteImageToFile(nullptr, path.c_str(), 2); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), WriteContext(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CJpegFileHandlerTest, AnImageWithoutPixelsIsNotWritten)
{
    const std::string path = PathOf("empty.jpg");
    struct SCase
    {
        std::uint32_t width;
        std::uint32_t height;
        bool allocate;
    };
    for (const SCase& c : {SCase{5, 2, false}, SCase{0, 0, true}, SCase{5, 0, true}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << (c.allocate ? "" : " unallocated"));
        CRefPtr<IImageReference> image = m_manager->CreateImage(2, c.width, c.height, c.allocate);
        const std::vector<std::string> chain =
            ChainOf([&] { m_manager->WriteImageToFile(image.Get(), path.c_str(), 2); });
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain.back(), "null memory from image object");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(CJpegFileHandlerTest, AFileThatIsNoJpegFailsInTheLibraryAndIsClosed)
{
    const std::string path = PathOf("text.jpg");
    WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g', '\n'});
    const std::size_t descriptors = OpenDescriptorCount();
    EXPECT_EQ(ChainOf([&] { m_manager->ReadImageFromFile(path.c_str(), 2, 0); }),
              (std::vector<std::string>{
                  "Tried to read the image from a file \"" + path + "\"in method ReadImageFromFile()",
                  ReadContext(path), "Tried to read a PNG from an already open file.",
                  "Tried to read a JPEG from an opened file in method ReadFromOpenedFile()",
                  "Failure while using JPEG library."}));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// libjpeg's default output keeps a greyscale file in one component, which the three-channel
// layouts never read: the image stayed all black and the read reported success.
TEST_F(CJpegFileHandlerTest, AGreyscaleFileReadsAsGrey)
{
    const SPixmap grey = Gradient(33, 17, 1);
    const std::string path = PathOf("grey.jpg");
    MakeJpegWithCjpeg(m_folder, grey, "-grayscale", path);
    for (const std::int32_t type : {1, 2, 3})
    {
        SCOPED_TRACE(type);
        CRefPtr<IImageReference> image = m_manager->ReadImageFromFile(path.c_str(), type, 0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(WithinJpegTolerance(PixmapOf(*image), AsColour(grey)));
    }
}

TEST_F(CJpegFileHandlerTest, WrittenFilesAreQuality85WithoutOptimisedTables)
{
    // cjpeg at quality 85 with baseline tables makes the same quantisation tables.
    const SPixmap pixmap = Gradient(64, 32);
    const std::string ours = PathOf("ours.jpg");
    const std::string theirs = PathOf("theirs.jpg");
    m_manager->WriteImageToFile(ImageOf(pixmap, 2).Get(), ours.c_str(), 2);
    MakeJpegWithCjpeg(m_folder, pixmap, "-quality 85 -baseline", theirs);
    EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs));
}
