// The scan's texture filtering: a raw texture file beside the model becomes the scan's JPEG texture,
// cropped to the scan's crop rectangle, with every step and every failure told through the log.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanFilterTestSupport.h"
#include "dataprocessing/textureprocessing/tests/RawFrames.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"
#include "framework/scan_framework/common/RawImageReaderWriter.h"
#include "shared/imaging/IImageReference.h"
#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegFileHandler.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::u16string Utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The log, one line a line, for failure messages.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

// A calibrated scan whose depth extent begins at (50, 30), and the files of its textures.
class ScanTextureFilterTest : public CScanFilterTest
{
protected:
    void SetUp() override
    {
        CScanFilterTest::SetUp();
        std::vector<std::uint8_t> record = synthetic::CSyntheticCalibration::Standard().MakeRecord();
        ASSERT_EQ(S_OK, m_scan->PutCalibration(VXMemBuff{static_cast<LONG>(record.size()), record.data()}));
        PutDepthExtent(0, 1, 1, 64, 48);
        m_parms.run_shading_field_removal = 0;
        m_rawPath = Path("scan.raw");
        m_texturePath = Path("scan.jpg");
    }

    void PutDepthExtent(LONG redOnly, std::int32_t uScale, std::int32_t vScale, LONG width, LONG height)
    {
        VXDepthParms depth{};
        depth.left = 50;
        depth.top = 30;
        depth.right = 50 + width;
        depth.bottom = 30 + height;
        depth.enable_red_only = redOnly;
        depth.uScale = uScale;
        depth.vScale = vScale;
        ASSERT_EQ(S_OK, m_scan->put_DepthParms(&depth));
    }

    // A raw Bayer frame whose RGB image is width × height (the camera's frames lie on their side).
    void PutRawTexture(const std::string& path, std::uint16_t width, std::uint16_t height)
    {
        SRawFrame shape;
        shape.rows = width;
        shape.columns = height;
        shape.samples.resize(std::size_t{width} * height);
        // Smooth waves in both directions: a part of the image shifted by some pixels looks different.
        for (std::size_t i = 0; i < shape.samples.size(); ++i)
        {
            const double row = static_cast<double>(i / height);
            const double column = static_cast<double>(i % height);
            shape.samples[i] =
                static_cast<std::uint16_t>(110 + 50 * std::sin(row / 9) + 50 * std::sin(column / 20));
        }
        CRefPtr<CRawImageReaderWriter> files(new CRawImageReaderWriter());
        ASSERT_TRUE(files->WriteRawImage(path.c_str(), NewRawFrame(shape)));
    }

    HRESULT FilterTexture()
    {
        return m_object->FilterTexture(m_parms, Utf16(m_rawPath), Utf16(m_texturePath));
    }

    // The pixels of the JPEG file, null when it does not read.
    static CRefPtr<IImage<std::uint8_t>> ReadJpeg(const std::string& path)
    {
        CRefPtr<CImageManager> manager(new CImageManager());
        CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
        manager->RegisterFileHandler(handler.Get(), 2);
        CRefPtr<IImage<std::uint8_t>> pixels;
        try
        {
            CRefPtr<IImageReference> image = manager->ReadImageFromFile(path.c_str(), 2, 0);
            if (image)
            {
                image->GetImage(pixels);
            }
        }
        catch (CError* error)
        {
            delete error;
        }
        return pixels;
    }

    // Width and height of the JPEG file, {0, 0} when it does not read.
    static std::pair<std::uint32_t, std::uint32_t> JpegSize(const std::string& path)
    {
        const CRefPtr<IImage<std::uint8_t>> pixels = ReadJpeg(path);
        return pixels ? std::pair{pixels->GetWidth(), pixels->GetHeight()} : std::pair{0u, 0u};
    }

    // The mean difference of the first channel between part and whole, part placed at (x, y) of the
    // picture. Images read from JPEG files keep their rows bottom-up in memory.
    static double MeanDifference(const IImage<std::uint8_t>& part, const IImage<std::uint8_t>& whole,
                                 std::uint32_t x, std::uint32_t y)
    {
        double sum = 0.0;
        std::uint8_t a[4] = {};
        std::uint8_t b[4] = {};
        for (std::uint32_t row = 0; row < part.GetHeight(); ++row)
        {
            for (std::uint32_t column = 0; column < part.GetWidth(); ++column)
            {
                part.GetPixel(column, part.GetHeight() - 1 - row, a);
                whole.GetPixel(x + column, whole.GetHeight() - 1 - (y + row), b);
                sum += std::abs(int{a[0]} - int{b[0]});
            }
        }
        return sum / (static_cast<double>(part.GetWidth()) * part.GetHeight());
    }

    bool Logged(const std::string& line)
    {
        const std::vector<std::string> lines = m_sink->Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> TextureEvents()
    {
        std::vector<std::string> events;
        for (const SReceivedEvent& event : Events(kDispidOnModelUpdate))
        {
            events.push_back(event.arguments.at(2) + ":" + event.arguments.at(3));
        }
        return events;
    }

    std::string m_rawPath;
    std::string m_texturePath;
};

TEST_F(ScanTextureFilterTest, ARawTextureBecomesAJpegOfItsImageAndEveryStepIsLogged)
{
    PutRawTexture(m_rawPath, 64, 48);

    EXPECT_EQ(0, FilterTexture());

    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{64, 48}), JpegSize(m_texturePath));
    EXPECT_EQ((std::vector<std::string>{
                  "FilterTexture Status: Start filtering...",
                  "FilterTexture Status: Reading [" + m_rawPath + "].",
                  "FilterTexture Status: Creating RGB image.",
                  "FilterTexture Status: Removing vertical Variations. Size: 64x48",
                  "FilterTexture Status: Rendering Image",
                  "FilterTexture Status: Creating Img. Manager",
                  "FilterTexture Status: Saving File [" + m_texturePath + "]",
                  "FilterTexture Status: Exiting OK....",
              }),
              m_sink->Lines());
    EXPECT_EQ((std::vector<std::string>{"1:6", "0:6"}), TextureEvents());
}

TEST_F(ScanTextureFilterTest, TheImageIsCroppedToTheCropRectangle)
{
    struct SCase
    {
        const char* what;
        LONG cropLeft, cropRight, cropTop, cropBottom;
        std::pair<std::uint32_t, std::uint32_t> size;
        bool cropLogged;
    };
    // Red-only cells of scale 2 are 4 texture pixels apart; the extent is 400 × 800 pixels.
    const SCase cases[] = {
        {"no right and bottom edge", 10, -1, 20, -1, {400, 800}, false},
        {"the depth extent", 0, 100, 0, 200, {400, 800}, true},
        {"rectangle (90, 110) to (450, 830)", 10, 100, 20, 200, {360, 720}, true},
    };
    PutDepthExtent(1, 2, 2, 400, 800);
    PutRawTexture(m_rawPath, 400, 800);
    for (const SCase& c : cases)
    {
        m_parms.cropROI_left = c.cropLeft;
        m_parms.cropROI_right = c.cropRight;
        m_parms.cropROI_top = c.cropTop;
        m_parms.cropROI_bottom = c.cropBottom;
        m_sink->events.clear();

        EXPECT_EQ(0, FilterTexture()) << c.what;

        EXPECT_EQ(c.size, JpegSize(m_texturePath)) << c.what;
        EXPECT_EQ(c.cropLogged, Logged("FilterTexture Status: Texture cropping before SFR and rendering"))
            << c.what;
    }
}

TEST_F(ScanTextureFilterTest, TheCropKeepsThePixelsAtItsPlaceInTheImage)
{
    PutDepthExtent(1, 2, 2, 400, 800);
    PutRawTexture(m_rawPath, 400, 800);
    ASSERT_EQ(0, FilterTexture());
    const CRefPtr<IImage<std::uint8_t>> whole = ReadJpeg(m_texturePath);
    ASSERT_TRUE(whole);
    m_parms.cropROI_left = 10;
    m_parms.cropROI_right = 100;
    m_parms.cropROI_top = 20;
    m_parms.cropROI_bottom = 200;

    ASSERT_EQ(0, FilterTexture());

    const CRefPtr<IImage<std::uint8_t>> part = ReadJpeg(m_texturePath);
    ASSERT_TRUE(part);
    ASSERT_EQ(360u, part->GetWidth());
    ASSERT_EQ(720u, part->GetHeight());
    // The crop begins 40 pixels right of and 80 below the depth extent's corner; JPEG blocks differ a
    // little where their grid moved, a misplaced crop differs by far more.
    EXPECT_LT(MeanDifference(*part, *whole, 40, 80), 2.0);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {40u, 0u}, {0u, 80u}, {36u, 80u}, {40u, 76u}})
    {
        EXPECT_GT(MeanDifference(*part, *whole, x, y), 5.0) << x << ", " << y;
    }
}

TEST_F(ScanTextureFilterTest, AShadingFieldThatCannotBeComputedLeavesTheTextureUncorrected)
{
    // The scan has no mesh to light.
    PutRawTexture(m_rawPath, 64, 48);
    m_parms.run_shading_field_removal = 1;

    EXPECT_EQ(1, FilterTexture());

    const std::vector<std::string> lines = m_sink->Lines();
    const std::vector<std::string> sfr = {
        "FilterTexture Status: Running SFR on image",
        "FilterTexture Status: ERROR Running SFR:",
        // The log's own full stop follows the message's.
        "SFR error: Could not compute SFR. Probably no mesh data..",
        "FilterTexture Status: Rendering Image",
    };
    EXPECT_NE(lines.end(), std::search(lines.begin(), lines.end(), sfr.begin(), sfr.end())) << Joined(lines);
    EXPECT_EQ("FilterTexture Status: Exiting OK....", lines.back());
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{64, 48}), JpegSize(m_texturePath));
}

TEST_F(ScanTextureFilterTest, FailuresAreLoggedAndLeaveTheTextureAsItWas)
{
    struct SCase
    {
        const char* what;
        std::function<void()> prepare;
        std::u16string rawPath;
        HRESULT result;
        // Lines logged one after the other; the last of them ends the log when `last` is set.
        std::vector<std::string> lines;
        bool last;
    };
    const std::string missing = Path("missing.raw");
    const std::string broken = Path("broken.raw");
    const std::string odd = Path("odd.raw");
    const std::string good = Path("good.raw");
    const std::string unwritable = Path("no-folder/scan.jpg");
    PutRawTexture(good, 64, 48);
    // A scan with the same depth extent but no calibration.
    CComPtr<IScan> uncalibrated;
    CComPtr<IFamily> root;
    ASSERT_EQ(S_OK, m_model->get_Root(&root));
    ASSERT_EQ(S_OK, root->get_AddScan(CComBSTR(u"S2"), &uncalibrated));
    VXDepthParms depth{};
    ASSERT_EQ(S_OK, m_scan->get_DepthParms(&depth));
    ASSERT_EQ(S_OK, uncalibrated->put_DepthParms(&depth));
    CScan* target = m_object;

    const SCase cases[] = {
        {"empty raw path",
         [] {},
         u"",
         vxErrorInvalidName,
         {"Texture Filename is empty in FilterTexture()"},
         true},
        {"missing raw file",
         [] {},
         Utf16(missing),
         vxErrorFileNotFound,
         {"Could not read RAW Texture File [" + missing + "] in FilterTexture()"},
         true},
        {"broken raw file",
         [&] { WriteFileBytes(broken, std::string("\2\0\0\0\6\0", 6)); },
         Utf16(broken),
         E_FAIL,
         {"FilterTexture Status: ERROR Running Texture Filters:", "Filter error: Error loading RAW file.",
          "Filter error: Could not read 'Image Size' from file."},
         true},
        {"raw frame that cannot be demosaiced",
         [&] { PutRawTexture(odd, 63, 48); },
         Utf16(odd),
         E_FAIL,
         {"FilterTexture Status: ERROR Running Texture Filters:",
          "Filter error: Error creating a planar image from raw image data in the CRawImageProcessor.."},
         false},
        {"crop rectangle past the image",
         [&]
         {
             m_parms.cropROI_left = 0;
             m_parms.cropROI_top = 0;
             m_parms.cropROI_right = 65;
             m_parms.cropROI_bottom = 10;
         },
         Utf16(good),
         E_FAIL,
         {"FilterTexture Status: Texture cropping before SFR and rendering",
          "FilterTexture Status: ERROR Running Texture Filters:",
          "Filter error: FilterTexture Status:  Error cropping texture.",
          "Filter error: The crop rectangle of 65x10 pixels at (0, 0) does not lie inside the texture image "
          "of "
          "64x48 pixels."},
         true},
        {"texture that cannot be written",
         [&] { m_texturePath = unwritable; },
         Utf16(good),
         E_FAIL,
         {"FilterTexture Status: Saving File [" + unwritable + "]",
          "FilterTexture Status: ERROR Running Texture Filters:"},
         false},
        // The shading field's failure is logged and the method goes on, to fail where it renders.
        {"scan without a calibration",
         [&]
         {
             target = dynamic_cast<CScan*>(uncalibrated.Get());
             m_parms.run_shading_field_removal = 1;
         },
         Utf16(good),
         E_FAIL,
         {"FilterTexture Status: Running SFR on image", "FilterTexture Status: ERROR Running SFR:",
          "SFR error: No laser calibration to place the lights by..", "FilterTexture Status: Rendering Image",
          "FilterTexture Status: ERROR Running Texture Filters:",
          "Filter error: The scan has no laser calibration to render its texture for."},
         true},
    };
    const VXFilterParms parms = m_parms;
    const std::string texture = m_texturePath;
    const std::string earlier = "the earlier texture";
    for (const SCase& c : cases)
    {
        m_parms = parms;
        m_texturePath = texture;
        target = m_object;
        WriteFileBytes(texture, earlier);
        c.prepare();
        m_sink->events.clear();

        EXPECT_EQ(c.result, target->FilterTexture(m_parms, c.rawPath, Utf16(m_texturePath))) << c.what;

        const std::vector<std::string> lines = m_sink->Lines();
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ("FilterTexture Status: Start filtering...", lines.front()) << c.what;
        const auto found = std::search(lines.begin(), lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_NE(lines.end(), found) << c.what << ":\n" << Joined(lines);
        if (c.last && found != lines.end())
        {
            EXPECT_EQ(lines.end(), found + static_cast<std::ptrdiff_t>(c.lines.size())) << c.what;
        }
        EXPECT_EQ((std::vector<std::string>{"1:6", "0:6"}), TextureEvents()) << c.what;
        EXPECT_EQ(earlier, ReadFileBytes(texture)) << c.what;
    }
}

TEST_F(ScanTextureFilterTest, ATextureWriteThatRunsOutOfSpaceKeepsTheEarlierTexture)
{
    PutRawTexture(m_rawPath, 400, 300);
    ASSERT_EQ(0, FilterTexture());
    const std::string earlier = ReadFileBytes(m_texturePath);
    PutRawTexture(m_rawPath, 400, 320);

    const int result = RunWithFileSizeLimit(4096, [&] { return FilterTexture() == E_FAIL ? 0 : 1; });

    EXPECT_EQ(0, result) << "1: the write did not fail";
    EXPECT_EQ(earlier, ReadFileBytes(m_texturePath));
    const std::vector<std::string> names = NamesIn(Path(""));
    EXPECT_EQ(0,
              std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.find(".tmp") != std::string::npos; }))
        << "no temporary file is left";
}
} // namespace
