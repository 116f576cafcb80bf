#pragma once

// Scratch folders, portable pixmaps (the format cjpeg reads and djpeg writes), the command-line
// JPEG tools and error chains for the image file tests.

#include "shared/imaging/IImage.h"
#include "shared/imaging/IImageManager.h"
#include "shared/imaging/IImageReference.h"
#include "shared/imaging/ImageReference.h"
#include "shared/imaging/InterlacedImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace imagetest
{
// A scratch folder per test, removed afterwards.
class CTempFolderTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_scratch / name; }

    CScratchFolder m_scratch;
    const std::string m_folder = m_scratch.Path();
};

// Pixels in file order: rows top to bottom, channels red, green, blue (or one grey channel).
struct SPixmap
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 3;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const
    {
        return bytes.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// Smooth colour, which JPEG keeps closely: a test that swaps channels or rows is far off.
inline SPixmap Gradient(std::uint32_t width, std::uint32_t height, std::uint32_t channels = 3)
{
    SPixmap pixmap{width, height, channels, {}};
    pixmap.bytes.reserve(static_cast<std::size_t>(width) * height * channels);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            // At most about 4 levels a pixel, so that small images are not all edges.
            const std::uint32_t red = 30 + 190 * x / std::max(width - 1, 48u);
            const std::uint32_t green = 20 + 200 * y / std::max(height - 1, 48u);
            const std::uint32_t blue = 235 - (red + green) / 3;
            if (channels == 1)
            {
                pixmap.bytes.push_back(static_cast<std::uint8_t>((red + green) / 2));
                continue;
            }
            pixmap.bytes.push_back(static_cast<std::uint8_t>(red));
            pixmap.bytes.push_back(static_cast<std::uint8_t>(green));
            pixmap.bytes.push_back(static_cast<std::uint8_t>(blue));
        }
    }
    return pixmap;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// P6 for colour, P5 for grey.
inline void WritePnm(const std::string& path, const SPixmap& pixmap)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << (pixmap.channels == 1 ? "P5" : "P6") << "\n" << pixmap.width << " " << pixmap.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixmap.bytes.data()),
              static_cast<std::streamsize>(pixmap.bytes.size()));
}

// Reads the binary pixmaps djpeg writes (no comments); an empty pixmap when it cannot.
inline SPixmap ReadPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::uint32_t maximum = 0;
    SPixmap pixmap;
    in >> magic >> pixmap.width >> pixmap.height >> maximum;
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maximum != 255)
    {
        return {};
    }
    pixmap.channels = magic == "P5" ? 1 : 3;
    pixmap.bytes.resize(static_cast<std::size_t>(pixmap.width) * pixmap.height * pixmap.channels);
    in.read(reinterpret_cast<char*>(pixmap.bytes.data()), static_cast<std::streamsize>(pixmap.bytes.size()));
    return in ? pixmap : SPixmap{};
}

// Runs a command line through the shell; its exit status.
inline int Run(const std::string& command)
{
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a JPEG with cjpeg (libjpeg-turbo-progs) from the pixmap; the options as cjpeg takes them.
inline void MakeJpegWithCjpeg(const std::string& folder, const SPixmap& pixmap, const std::string& options,
                              const std::string& jpeg)
{
    const std::string source = folder + "/cjpeg-source.pnm";
    WritePnm(source, pixmap);
    ASSERT_EQ(Run("cjpeg " + options + " -outfile '" + jpeg + "' '" + source + "'"), 0)
        << "cjpeg is missing or failed (scripts/setup.sh installs libjpeg-turbo-progs)";
}

// Decodes the JPEG with djpeg into a pixmap.
inline SPixmap DecodeWithDjpeg(const std::string& folder, const std::string& jpeg)
{
    const std::string decoded = folder + "/djpeg-output.pnm";
    EXPECT_EQ(Run("djpeg -pnm -outfile '" + decoded + "' '" + jpeg + "'"), 0)
        << "djpeg is missing or refused the file (scripts/setup.sh installs libjpeg-turbo-progs)";
    return ReadPnm(decoded);
}

// How far two images of the same size are apart: the mean and the largest difference of a value.
struct SDistance
{
    double mean = 1e9;
    int largest = 1 << 30;
};

inline SDistance Distance(const SPixmap& a, const SPixmap& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.bytes.empty() ||
        a.bytes.size() != b.bytes.size())
    {
        return {};
    }
    SDistance distance{0.0, 0};
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
    {
        const int difference = std::abs(int(a.bytes[i]) - int(b.bytes[i]));
        distance.mean += difference;
        distance.largest = std::max(distance.largest, difference);
    }
    distance.mean /= static_cast<double>(a.bytes.size());
    return distance;
}

// JPEG at quality 85 keeps smooth images this close; a swapped channel or a flipped image is far
// outside it.
inline ::testing::AssertionResult WithinJpegTolerance(const SPixmap& actual, const SPixmap& expected)
{
    const SDistance distance = Distance(actual, expected);
    if (distance.mean <= 3.0 && distance.largest <= 32)
    {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    text << "images " << actual.width << "x" << actual.height << "x" << actual.channels << " and "
         << expected.width << "x" << expected.height << "x" << expected.channels << " differ: mean "
         << distance.mean << ", largest " << distance.largest;
    return ::testing::AssertionFailure() << text.str();
}

// The messages of an error chain, outermost first; deletes the chain.
inline std::vector<std::string> Chain(CError* error)
{
    std::vector<std::string> messages;
    for (CError* e = error; e != nullptr; e = e->GetInnerError())
    {
        messages.emplace_back(e->GetMessage());
    }
    delete error;
    return messages;
}

// Runs the call and returns the messages of the error it raises; empty when it raises none.
template <class Call> std::vector<std::string> ChainOf(Call&& call)
{
    try
    {
        call();
    }
    catch (CError* error)
    {
        return Chain(error);
    }
    return {};
}

// Open descriptors of the process, to show that a failed read closed its file.
inline std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        ++count;
    }
    return count;
}
// Where red, green and blue sit in a pixel of the interleaved image types, and their row alignment.
struct STypeLayout
{
    std::uint32_t bytesPerPixel;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t alignment;
};

inline STypeLayout TypeLayout(std::int32_t type)
{
    switch (type)
    {
    case 1:
        return {3, 0, 1, 2, 4};
    case 2:
        return {3, 2, 1, 0, 1};
    default:
        return {4, 2, 1, 0, 1};
    }
}

// An image of type 1 to 3 (rows bottom-up) or 4 (planar, top-down, planes by colour id) holding the
// colour pixmap.
inline CRefPtr<IImageReference> ImageOf(const SPixmap& pixmap, std::int32_t type)
{
    if (type == 4)
    {
        CRefPtr<CPlanarRGBImage<std::uint8_t>> planar(new CPlanarRGBImage<std::uint8_t>(3));
        planar->CreateImage(pixmap.width, pixmap.height, nullptr);
        std::uint8_t* planes[3] = {planar->GetPlaneByColorId(7), planar->GetPlaneByColorId(4),
                                   planar->GetPlaneByColorId(2)};
        for (std::uint32_t y = 0; y < pixmap.height; ++y)
        {
            for (std::uint32_t x = 0; x < pixmap.width; ++x)
            {
                for (int c = 0; c < 3; ++c)
                {
                    planes[c][y * planar->GetPitch() + x] = pixmap.At(x, y)[c];
                }
            }
        }
        return CRefPtr<IImageReference>(new CImageReference<std::uint8_t>(planar, type));
    }
    const STypeLayout layout = TypeLayout(type);
    CRefPtr<CInterlacedImage> image(new CInterlacedImage());
    image->CreateImage(pixmap.width, pixmap.height, layout.bytesPerPixel, layout.alignment);
    std::uint8_t* buffer = image->GetBuffer();
    for (std::uint32_t y = 0; y < pixmap.height; ++y)
    {
        std::uint8_t* row = buffer + (pixmap.height - 1 - y) * static_cast<std::size_t>(image->GetPitch());
        for (std::uint32_t x = 0; x < pixmap.width; ++x)
        {
            std::uint8_t* pixel = row + x * layout.bytesPerPixel;
            pixel[layout.red] = pixmap.At(x, y)[0];
            pixel[layout.green] = pixmap.At(x, y)[1];
            pixel[layout.blue] = pixmap.At(x, y)[2];
        }
    }
    return CRefPtr<IImageReference>(new CImageReference<std::uint8_t>(image, type));
}

// The colour pixels of an image of type 1 to 3 in file order; empty when it has no buffer.
inline SPixmap PixmapOf(IImageReference& reference)
{
    CRefPtr<IImage<std::uint8_t>> image;
    reference.GetImage(image);
    if (!image || !image->GetBuffer())
    {
        return {};
    }
    const STypeLayout layout = TypeLayout(reference.GetImageType());
    SPixmap pixmap{image->GetWidth(), image->GetHeight(), 3, {}};
    for (std::uint32_t y = 0; y < pixmap.height; ++y)
    {
        const std::uint8_t* row =
            image->GetBuffer() + (pixmap.height - 1 - y) * static_cast<std::size_t>(image->GetPitch());
        for (std::uint32_t x = 0; x < pixmap.width; ++x)
        {
            const std::uint8_t* pixel = row + x * layout.bytesPerPixel;
            pixmap.bytes.insert(pixmap.bytes.end(),
                                {pixel[layout.red], pixel[layout.green], pixel[layout.blue]});
        }
    }
    return pixmap;
}

// The 8-bit image of the reference, checked to be of the type and size; null when it is not.
inline CRefPtr<IImage<std::uint8_t>> ImageOfSize(IImageReference* reference, std::int32_t type,
                                                 std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t pitch)
{
    CRefPtr<IImage<std::uint8_t>> image;
    if (reference == nullptr || !reference->GetImage(image))
    {
        ADD_FAILURE() << "no 8-bit image";
        return {};
    }
    EXPECT_EQ(reference->GetImageType(), type);
    EXPECT_EQ(image->GetWidth(), width);
    EXPECT_EQ(image->GetHeight(), height);
    EXPECT_EQ(image->GetPitch(), pitch);
    return image;
}

// A grey pixmap as colour: grey in red, green and blue.
inline SPixmap AsColour(const SPixmap& grey)
{
    SPixmap colour{grey.width, grey.height, 3, {}};
    for (const std::uint8_t value : grey.bytes)
    {
        colour.bytes.insert(colour.bytes.end(), {value, value, value});
    }
    return colour;
}
} // namespace imagetest
