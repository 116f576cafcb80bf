#include "components/vxmodel/CModelUpdateScope.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/CShadingFieldRemoval.h"
#include "components/vxmodel/VXModelErrors.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/RawImageProcessor.h"
#include "framework/scan_framework/common/RawImageReaderWriter.h"
#include "shared/imaging/ImageManager.h"
#include "shared/imaging/ImageReference.h"
#include "shared/imaging/ImageRenderer.h"
#include "shared/imaging/JpegFileHandler.h"

#include <cstdint>
#include <string>

// The scan's texture image from its raw texture capture. Every step is told through the model's log.

namespace
{
constexpr const OLECHAR* kCalibrationStream = u"Calibration";
// The image manager's file type of JPEG files, and the image type of planar RGB images.
constexpr std::int32_t kJpegFileType = 2;
constexpr std::int32_t kPlanarImageType = 4;
// The lights per column placed around the camera for the shading field.
constexpr std::uint32_t kLightsPerColumn = 5;
// The place the texture filter's own errors name; the cropping error keeps the line the scanner
// software's error reports have always given it.
constexpr const char* kErrorFile = "Scan";
constexpr int kCropErrorLine = 4394;

void Log(IModel* model, const std::string& line)
{
    if (model != nullptr)
    {
        CComBSTR text = CComBSTR::FromUtf8(line);
        model->FireLog(text);
    }
}

// Logs the heading and one line per error of the chain, outermost first; the chain is deleted.
void LogChain(IModel* model, CError* error, const char* heading, const char* linePrefix)
{
    Log(model, heading);
    for (const CError* link = error; link != nullptr; link = link->GetInnerError())
    {
        Log(model, std::string(linePrefix) + link->GetMessage() + ".");
    }
    delete error;
}

// The rectangle of the RGB image to keep: the crop rectangle relative to the depth extent, where the
// image begins. A rectangle that does not lie inside the image is refused here rather than read past.
void CropImage(CPlanarRGBImage<std::uint8_t>& image, const VXDepthParms& depth, LONG left, LONG top,
               LONG right, LONG bottom)
{
    const std::int64_t x = std::int64_t{left} - depth.left;
    const std::int64_t y = std::int64_t{top} - depth.top;
    const std::int64_t width = std::int64_t{right} - left;
    const std::int64_t height = std::int64_t{bottom} - top;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > image.GetWidth() ||
        y + height > image.GetHeight())
    {
        throw NewError<CError>(
            nullptr, kErrorFile, __LINE__,
            "The crop rectangle of %lldx%lld pixels at (%lld, %lld) does not lie inside the "
            "texture image of %ux%u pixels",
            static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(x),
            static_cast<long long>(y), image.GetWidth(), image.GetHeight());
    }
    image.CropInPlace(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (image.GetWidth() != width || image.GetHeight() != height)
    {
        throw NewError<CError>(nullptr, kErrorFile, __LINE__,
                               "No memory for the cropped texture image of %lldx%lld pixels",
                               static_cast<long long>(width), static_cast<long long>(height));
    }
}
} // namespace

HRESULT CScan::FilterTexture(const VXFilterParms& parms, const std::u16string& rawTexturePath,
                             const std::u16string& texturePath)
{
    CMethodTrace trace(this, u"CScan::FilterTexture");
    IModel* model = Model();
    Log(model, "FilterTexture Status: Start filtering...");
    const CModelUpdateScope<CScan> scope(this, vxUpdateTexture, vxScan, EventsEnabled());
    try
    {
        if (rawTexturePath.empty())
        {
            Log(model, "Texture Filename is empty in FilterTexture()");
            return vxErrorInvalidName;
        }

        // The reader finds a raw texture whose stored name differs in case from the file's.
        const std::string rawPath = Utf16ToUtf8(rawTexturePath);
        Log(model, "FilterTexture Status: Reading [" + rawPath + "].");
        CRefPtr<CRawImageReaderWriter> reader(new CRawImageReaderWriter());
        const CRefPtr<IRawImageData> raw = reader->ReadRawImage(rawPath.c_str());
        if (!raw)
        {
            Log(model, "Could not read RAW Texture File [" + rawPath + "] in FilterTexture()");
            return vxErrorFileNotFound;
        }

        Log(model, "FilterTexture Status: Creating RGB image.");
        CRefPtr<CRawImageProcessor> processor(new CRawImageProcessor());
        CRefPtr<CPlanarRGBImage<std::uint8_t>> rgb;
        processor->GetRGBImage(rgb, raw, true, false);
        if (!rgb || rgb->GetWidth() == 0 || rgb->GetHeight() == 0)
        {
            Log(model, "Could not create RGB image from RAW data in FilterTexture()");
            return vxErrorUnexpected;
        }

        // The current rectangle: the depth extent, or the crop rectangle once the image is cropped.
        const VXDepthParms& depth = m_dataParms.m_depth;
        LONG left = depth.left, top = depth.top, right = depth.right, bottom = depth.bottom;
        if (parms.cropROI_bottom >= 0 || parms.cropROI_right >= 0)
        {
            Log(model, "FilterTexture Status: Texture cropping before SFR and rendering");
            CScanParms cropped = m_dataParms;
            cropped.m_filter = parms;
            cropped.GetCropROI(left, top, right, bottom);
            if (left != depth.left || top != depth.top || right != depth.right || bottom != depth.bottom)
            {
                try
                {
                    CropImage(*rgb, depth, left, top, right, bottom);
                }
                catch (...)
                {
                    throw WrapCurrentError<CError>(kErrorFile, kCropErrorLine,
                                                   "FilterTexture Status:  Error cropping texture",
                                                   EComText::Append, EUnknownText::Short);
                }
            }
        }

        // The calibration the lights and the renderer need; Filter has read it for the mesh already.
        CLaserCalibration* calibration = m_dataCalibration.m_calibration.Get();
        if (calibration != nullptr && calibration->GetRevision() <= 0)
        {
            HRESULT read = S_FALSE;
            ReadDataImpl(
                kCalibrationStream, [&](IArchiveStream* s) { return m_dataCalibration.Read(s); }, &read);
            if (FAILED(read))
            {
                // A calibration that failed to read may be partly filled.
                ClearCalibration();
            }
        }
        const bool calibrated = calibration != nullptr && calibration->GetRevision() > 0;

        CRefPtr<CShadingFieldRemoval> removal(new CShadingFieldRemoval());
        Log(model, "FilterTexture Status: Removing vertical Variations. Size: " +
                       std::to_string(rgb->GetWidth()) + "x" + std::to_string(rgb->GetHeight()));
        removal->RemoveVerticalVariations(rgb.Get(), static_cast<double>(parms.nominal_depth), left, top);

        bool fieldMissing = false;
        if (parms.run_shading_field_removal != 0)
        {
            try
            {
                Log(model, "FilterTexture Status: Running SFR on image");
                removal->SetLightsFromCalibration(calibrated ? calibration : nullptr, kLightsPerColumn);
                removal->SetIntensity(1.0f);
                removal->SetSmoothingLevel(parms.simple_smoothing_level);
                if (!removal->ComputeShadingField(this))
                {
                    fieldMissing = true;
                    throw new CError(nullptr, "Could not compute SFR. Probably no mesh data.");
                }
                removal->CorrectImage(rgb.Get());
            }
            catch (CError* error)
            {
                LogChain(model, error, "FilterTexture Status: ERROR Running SFR:", "SFR error: ");
            }
            catch (...)
            {
                Log(model, "FilterTexture Status: Generic error Running SFR:");
            }
        }
        removal->Reset();

        Log(model, "FilterTexture Status: Rendering Image");
        if (!calibrated)
        {
            throw NewError<CError>(nullptr, kErrorFile, __LINE__,
                                   "The scan has no laser calibration to render its texture for");
        }
        CRefPtr<CImageRenderer> renderer(new CImageRenderer());
        renderer->SetDepth(calibration->GetDepth());
        renderer->SetImager(calibration->GetImagerInfo());
        renderer->RenderInPlace(rgb, 1, false, true, 15, 10);

        Log(model, "FilterTexture Status: Creating Img. Manager");
        CRefPtr<CImageManager> manager(new CImageManager());
        CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
        manager->RegisterFileHandler(handler.Get(), kJpegFileType);
        CRefPtr<IImageReference> image(new CImageReference<std::uint8_t>(rgb, kPlanarImageType));
        const std::string path = Utf16ToUtf8(texturePath);
        Log(model, "FilterTexture Status: Saving File [" + path + "]");
        // The handler writes beside the texture and replaces it only once the new one is complete.
        manager->WriteImageToFile(image.Get(), path.c_str(), kJpegFileType);
        Log(model, "FilterTexture Status: Exiting OK....");
        return fieldMissing ? 1 : 0;
    }
    catch (CError* error)
    {
        LogChain(model, error, "FilterTexture Status: ERROR Running Texture Filters:", "Filter error: ");
    }
    catch (...)
    {
        Log(model, "FilterTexture Status: Generic error Running Texture Filters.");
    }
    return E_FAIL;
}
