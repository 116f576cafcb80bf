#include "shared/imaging/ImageManager.h"

#include "shared/imaging/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace imagetest;

namespace
{
// Records what the manager hands it; reads give a fresh empty image of the asked type.
class CRecordingHandler : public virtual CRefCounted, public IImageFileHandler
{
public:
    CRefPtr<IImageReference> ReadImageFromFile(CRefPtr<IImageReference>& image, const char* path,
                                               std::int32_t imageType, std::int32_t fileType) override
    {
        m_calls.push_back("read " + std::string(path) + " " + std::to_string(imageType) + " " +
                          std::to_string(fileType));
        image = new CImageReference<std::uint8_t>(CRefPtr<IImage<std::uint8_t>>(new CInterlacedImage()),
                                                  imageType);
        return image;
    }
    void WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType) override
    {
        m_calls.push_back("write " + std::string(path) + " " + std::to_string(image->GetImageType()) + " " +
                          std::to_string(fileType));
    }

    std::vector<std::string> m_calls;
};

class CImageManagerTest : public ::testing::Test
{
protected:
    CRefPtr<CImageManager> m_manager{new CImageManager()};
    CRefPtr<CRecordingHandler> m_jpeg{new CRecordingHandler()};
};

const std::string kCreateContext = "Tried to create the specified image type in method CreateImage()";

std::string ReadContext(const std::string& path)
{
    return "Tried to read the image from a file \"" + path + "\"in method ReadImageFromFile()";
}
} // namespace

TEST_F(CImageManagerTest, CreatesTheImageOfEachTypeWithItsChannelsAndRowAlignment)
{
    struct SCase
    {
        std::int32_t type;
        std::uint32_t channels;
        std::uint32_t pitch;
    };
    for (const SCase& c : {SCase{1, 3, 16}, SCase{2, 3, 15}, SCase{3, 4, 20}})
    {
        SCOPED_TRACE(c.type);
        CRefPtr<IImageReference> reference = m_manager->CreateImage(c.type, 5, 2, true);
        CRefPtr<IImage<std::uint8_t>> image = ImageOfSize(reference.Get(), c.type, 5, 2, c.pitch);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetChannelCount(), c.channels);
        ASSERT_NE(image->GetBuffer(), nullptr);
        const std::vector<std::uint8_t> zeros(c.pitch * 2, 0);
        EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), image->GetBuffer()));

        CRefPtr<IImageReference> unallocated = m_manager->CreateImage(c.type, 5, 2, false);
        CRefPtr<IImage<std::uint8_t>> empty;
        unallocated->GetImage(empty);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->GetBuffer(), nullptr);
    }
}

TEST_F(CImageManagerTest, PngTypeGivesAnEmptyReferenceAndPlanarTypeAnImageWithoutBuffers)
{
    EXPECT_FALSE(m_manager->CreateImage(4, 5, 2, true));

    CRefPtr<IImageReference> planar = m_manager->CreateImage(5, 5, 2, true);
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->GetImageType(), 5);
    CRefPtr<IImage<std::uint16_t>> image;
    planar->GetImage(image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetChannelCount(), 3u);
    EXPECT_EQ(image->GetPlane(0), nullptr);
}

TEST_F(CImageManagerTest, RefusesAnUnknownImageType)
{
    for (const std::int32_t type : {0, 6, -1})
    {
        EXPECT_EQ(ChainOf([&] { m_manager->CreateImage(type, 5, 2, true); }),
                  (std::vector<std::string>{kCreateContext,
                                            "Image manager asked to create unsupported image type."}));
    }
}

TEST_F(CImageManagerTest, ReadsThroughTheHandlerOfTheExtensionOrOfTheTypeGiven)
{
    m_manager->RegisterFileHandler(m_jpeg.Get(), 2);
    ASSERT_TRUE(m_manager->ReadImageFromFile("scan.JPG", 3, 0));
    ASSERT_TRUE(m_manager->ReadImageFromFile("folder.png/scan.jpg", 2, 0));
    ASSERT_TRUE(m_manager->ReadImageFromFile("scan.png", 1, 2));
    EXPECT_EQ(m_jpeg->m_calls, (std::vector<std::string>{"read scan.JPG 3 2", "read folder.png/scan.jpg 2 2",
                                                         "read scan.png 1 2"}));
}

TEST_F(CImageManagerTest, UnrecognisedOrMissingExtensionsFailWithTheirCause)
{
    m_manager->RegisterFileHandler(m_jpeg.Get(), 2);
    struct SCase
    {
        const char* path;
        const char* cause;
    };
    for (const SCase& c : {SCase{"scan.jpeg", "Unsupported file type extension: \"jpeg\""},
                           SCase{"scan.tif", "Unsupported file type extension: \"tif\""},
                           SCase{"scan", "Unable to extract filepath from filename \"scan\""},
                           SCase{"scan.", "Unable to extract filepath from filename \"scan.\""}})
    {
        EXPECT_EQ(ChainOf([&] { m_manager->ReadImageFromFile(c.path, 2, 0); }),
                  (std::vector<std::string>{ReadContext(c.path), c.cause}));
    }
    EXPECT_TRUE(m_jpeg->m_calls.empty());
}

TEST_F(CImageManagerTest, AFileTypeWithoutHandlerFailsWithTheNullPointerError)
{
    const std::vector<std::string> chain = ChainOf([&] { m_manager->ReadImageFromFile("scan.bmp", 1, 0); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], ReadContext("scan.bmp"));
    EXPECT_EQ(chain[1], "Invalid pointer address in VALIDATE_POINTER_VX_v2");

    CRefPtr<IImageReference> image = m_manager->CreateImage(2, 1, 1, true);
    EXPECT_EQ(ChainOf([&] { m_manager->WriteImageToFile(image.Get(), "scan.jpg", 2); }).size(), 2u);
}

TEST_F(CImageManagerTest, ALaterHandlerOfTheSameTypeReplacesTheEarlier)
{
    CRefPtr<CRecordingHandler> second(new CRecordingHandler());
    m_manager->RegisterFileHandler(m_jpeg.Get(), 2);
    m_manager->RegisterFileHandler(second.Get(), 2);
    CRefPtr<IImageReference> image = m_manager->CreateImage(2, 1, 1, true);
    m_manager->ReadImageFromFile("a.jpg", 2, 0);
    m_manager->WriteImageToFile(image.Get(), "b.jpg", 2);
    EXPECT_TRUE(m_jpeg->m_calls.empty());
    EXPECT_EQ(second->m_calls, (std::vector<std::string>{"read a.jpg 2 2", "write b.jpg 2 2"}));
}

TEST_F(CImageManagerTest, RefusesANullHandler)
{
    EXPECT_EQ(ChainOf([&] { m_manager->RegisterFileHandler(nullptr, 2); }).front(),
              "Tried to register a new type of file handler in method RegisterFileHandler()");
}

TEST_F(CImageManagerTest, RegisteredHandlersAreReleasedWithTheManager)
{
    m_manager->RegisterFileHandler(m_jpeg.Get(), 2);
    EXPECT_EQ(m_jpeg->GetRefCount(), 2);
    m_manager = nullptr;
    EXPECT_EQ(m_jpeg->GetRefCount(), 1);
}
