// Damaged, hostile and unsupported files end in a clear error: no crash, no allocation sized by a
// file's claim, no black image reported as success, and the file is closed.

#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegFileHandler.h"
#include "shared/imaging/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

using namespace imagetest;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A CMYK file, which cjpeg cannot make.
Bytes CmykJpeg(std::uint32_t width, std::uint32_t height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width * 4);
    for (std::uint32_t x = 0; x < width; ++x)
    {
        row[x * 4 + 0] = static_cast<JSAMPLE>(x * 7);
        row[x * 4 + 1] = 40;
        row[x * 4 + 2] = 200;
        row[x * 4 + 3] = 10;
    }
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
    {
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(memory, memory + size);
    jpeg_destroy_compress(&info);
    std::free(memory);
    return bytes;
}

// The offset of the first marker of the kind (0xFF, code).
std::size_t MarkerAt(const Bytes& bytes, std::uint8_t code)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    {
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
        {
            return i;
        }
    }
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

// Sets the frame header's height and width (big-endian, 5 and 7 bytes after the marker).
Bytes WithDeclaredSize(Bytes bytes, std::uint8_t frameMarker, std::uint32_t width, std::uint32_t height)
{
    const std::size_t frame = MarkerAt(bytes, frameMarker);
    bytes[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    bytes[frame + 6] = static_cast<std::uint8_t>(height);
    bytes[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    bytes[frame + 8] = static_cast<std::uint8_t>(width);
    return bytes;
}

const char* const kLibraryFailed = "Failure while using JPEG library.";
const char* const kTruncated = "The JPEG file ends before its image data is complete.";
const char* const kDamaged = "The JPEG file's image data is damaged: ";
const char* const kTooLarge =
    "The JPEG image (65500 x 65500) is larger than the 512 MiB an image read from a "
    "file may take.";

class CJpegRobustnessTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_manager->RegisterFileHandler(m_handler.Get(), 2);
        const std::string path = PathOf("source.jpg");
        MakeJpegWithCjpeg(m_folder, Gradient(96, 64), "", path);
        m_baseline = ReadBytes(path);
        MakeJpegWithCjpeg(m_folder, Gradient(96, 64), "-progressive", path);
        m_progressive = ReadBytes(path);
    }

    CRefPtr<CImageManager> m_manager{new CImageManager()};
    CRefPtr<CJpegFileHandler> m_handler{new CJpegFileHandler()};
    Bytes m_baseline;
    Bytes m_progressive;
};
} // namespace

TEST_F(CJpegRobustnessTest, BadFilesFailWithAClearErrorAndLeaveNothingOpen)
{
    struct SCase
    {
        const char* name;
        std::function<Bytes()> bytes;
        std::string innermost; // a prefix of the innermost message
    };
    const Bytes& good = m_baseline;
    const std::size_t scan = MarkerAt(good, 0xDA);
    const std::vector<SCase> cases = {
        {"empty file", [] { return Bytes{}; }, kLibraryFailed},
        {"text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, kLibraryFailed},
        {"PNG signature", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}; },
         kLibraryFailed},
        {"start-of-image marker only",
         [] {
             return Bytes{0xFF, 0xD8};
         },
         kLibraryFailed},
        {"cut inside the header", [&] { return Bytes(good.begin(), good.begin() + scan - 40); },
         kLibraryFailed},
        {"cut after the scan header", [&] { return Bytes(good.begin(), good.begin() + scan + 14); },
         kTruncated},
        {"cut inside the image data",
         [&] { return Bytes(good.begin(), good.begin() + (scan + good.size()) / 2); }, kTruncated},
        {"progressive cut after its first scans",
         [&] { return Bytes(m_progressive.begin(), m_progressive.begin() + m_progressive.size() / 3); },
         kTruncated},
        {"marker inside the image data",
         [&]
         {
             Bytes bytes = good;
             const std::size_t middle = (scan + bytes.size()) / 2;
             bytes[middle] = 0xFF;
             bytes[middle + 1] = 0xD3;
             return bytes;
         },
         kDamaged},
        {"frame header of zero width", [&] { return WithDeclaredSize(good, 0xC0, 0, 64); }, kLibraryFailed},
        {"frame header of zero height", [&] { return WithDeclaredSize(good, 0xC0, 96, 0); }, kLibraryFailed},
        {"65500 x 65500 baseline", [&] { return WithDeclaredSize(good, 0xC0, 65500, 65500); }, kTooLarge},
        {"65500 x 65500 progressive", [&] { return WithDeclaredSize(m_progressive, 0xC2, 65500, 65500); },
         kTooLarge},
        {"CMYK", [] { return CmykJpeg(16, 8); },
         "The JPEG file holds CMYK or other colour that has no red, green and blue; it cannot be read."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("bad.jpg");
        WriteBytes(path, c.bytes());
        const std::size_t descriptors = OpenDescriptorCount();
        for (const std::int32_t type : {1, 2, 3})
        {
            CRefPtr<IImageReference> image;
            const std::vector<std::string> chain =
                ChainOf([&] { m_handler->ReadImageFromFile(image, path.c_str(), type, 2); });
            ASSERT_EQ(chain.size(), 4u) << "type " << type << " read without error";
            EXPECT_EQ(chain[1], "Tried to read a PNG from an already open file.");
            EXPECT_EQ(chain.back().substr(0, c.innermost.size()), c.innermost) << chain.back();
            EXPECT_FALSE(image) << "a failed read hands out no image";
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

// Damage anywhere in a file: whatever libjpeg makes of it, the read ends with an image or an error
// of the handler's chain.
TEST_F(CJpegRobustnessTest, DamageAtAnyByteEndsInAnImageOrAnError)
{
    const std::string path = PathOf("damaged.jpg");
    for (const Bytes* original : {&m_baseline, &m_progressive})
    {
        for (std::size_t at = 0; at < original->size(); at += 7)
        {
            Bytes bytes = *original;
            bytes[at] ^= 0xA5;
            WriteBytes(path, bytes);
            CRefPtr<IImageReference> image;
            try
            {
                m_handler->ReadImageFromFile(image, path.c_str(), 2, 2);
                ASSERT_TRUE(image);
            }
            catch (CError* error)
            {
                const std::vector<std::string> chain = Chain(error);
                ASSERT_EQ(chain.size(), 4u) << "byte " << at;
                EXPECT_FALSE(image);
            }
        }
    }
}
