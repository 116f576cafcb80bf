// Files we write must open in an independent decoder (djpeg), and files another encoder (cjpeg)
// makes must read correctly, both compared with the source pixels within JPEG's loss.

#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegFileHandler.h"
#include "shared/imaging/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace imagetest;

namespace
{
class CJpegInteropTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_manager->RegisterFileHandler(m_handler.Get(), 2);
    }

    CRefPtr<CImageManager> m_manager{new CImageManager()};
    CRefPtr<CJpegFileHandler> m_handler{new CJpegFileHandler()};
};
} // namespace

TEST_F(CJpegInteropTest, FilesWeWriteDecodeInDjpegToWhatWasWritten)
{
    struct SCase
    {
        std::int32_t type;
        std::uint32_t width;
        std::uint32_t height;
    };
    for (const SCase& c : {SCase{1, 64, 48}, SCase{1, 33, 65}, SCase{2, 17, 5}, SCase{2, 1, 1},
                           SCase{3, 333, 7}, SCase{3, 2, 9}, SCase{4, 1, 1}, SCase{4, 47, 31}})
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.width << " x " << c.height);
        const SPixmap pixmap = Gradient(c.width, c.height);
        const std::string path = PathOf("ours.jpg");
        m_manager->WriteImageToFile(ImageOf(pixmap, c.type).Get(), path.c_str(), 2);
        EXPECT_TRUE(WithinJpegTolerance(DecodeWithDjpeg(m_folder, path), pixmap));
    }
}

TEST_F(CJpegInteropTest, FilesFromCjpegReadAsTheirSource)
{
    struct SCase
    {
        const char* options;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t channels; // of the source pixmap: 1 makes a greyscale file
    };
    for (const SCase& c :
         {SCase{"", 64, 48, 3}, SCase{"", 1, 1, 3}, SCase{"", 17, 5, 3}, SCase{"", 333, 7, 3},
          SCase{"-grayscale", 17, 5, 1}, SCase{"-grayscale", 333, 7, 1}, SCase{"-progressive", 64, 48, 3},
          SCase{"-progressive", 17, 5, 3}, SCase{"-progressive -grayscale", 1, 1, 1},
          SCase{"-restart 1", 64, 48, 3}, SCase{"-restart 1 -progressive", 333, 7, 3},
          SCase{"-sample 1x1 -quality 95", 17, 5, 3}, SCase{"-rgb", 33, 9, 3}})
    {
        SCOPED_TRACE(testing::Message() << "cjpeg " << c.options << " " << c.width << " x " << c.height);
        const SPixmap source = Gradient(c.width, c.height, c.channels);
        const SPixmap expected = c.channels == 1 ? AsColour(source) : source;
        const std::string path = PathOf("theirs.jpg");
        MakeJpegWithCjpeg(m_folder, source, c.options, path);
        const SPixmap reference = DecodeWithDjpeg(m_folder, path);
        for (const std::int32_t type : {1, 2, 3})
        {
            CRefPtr<IImageReference> image = m_manager->ReadImageFromFile(path.c_str(), type, 0);
            ASSERT_TRUE(image);
            const SPixmap decoded = PixmapOf(*image);
            EXPECT_TRUE(WithinJpegTolerance(decoded, expected)) << "type " << type;
            // The same library decodes the same file to the same pixels.
            EXPECT_EQ(decoded.bytes, c.channels == 1 ? AsColour(reference).bytes : reference.bytes)
                << "type " << type;
        }
    }
}
