#include "shared/imaging/ImageManager.h"

#include "shared/imaging/IImage.h"
#include "shared/imaging/ImageReference.h"
#include "shared/imaging/InterlacedImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/StaticText.h"
#include "shared/system/ValidatePointer.h"

#include <strings.h>
#include <utility>

namespace
{
constexpr const char* kFile = "ImageManager";

struct SInterlacedLayout
{
    std::uint32_t channels;
    std::uint32_t padding;
};

// Channels and row alignment of the interleaved image types 1 to 3.
SInterlacedLayout InterlacedLayoutOf(std::int32_t type)
{
    return type == eImageTypeRGBPadded ? SInterlacedLayout{3, 4}
           : type == eImageTypeBGR     ? SInterlacedLayout{3, 1}
                                       : SInterlacedLayout{4, 1};
}
} // namespace

CImageManager::CImageManager()
{
    try
    {
        m_handlers = new CRefPtrIntIndex<IImageFileHandler>();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CImageManagerError>(
            kFile, __LINE__, "Tried to construct in method CImageManager()"));
    }
}

CImageManager::~CImageManager() = default;

CRefPtr<IImageReference> CImageManager::CreateImage(std::int32_t type, std::uint32_t width,
                                                    std::uint32_t height, bool allocate)
{
    try
    {
        switch (type)
        {
        case eImageTypeRGBPadded:
        case eImageTypeBGR:
        case eImageTypeBGRA:
        {
            CRefPtr<CInterlacedImage> image(new CInterlacedImage());
            if (allocate)
            {
                const SInterlacedLayout layout = InterlacedLayoutOf(type);
                image->CreateImage(width, height, layout.channels, layout.padding);
            }
            return CRefPtr<IImageReference>(new CImageReference<std::uint8_t>(std::move(image), type));
        }
        case eImageTypePNG:
            return {};
        case eImageTypePlanar16:
        {
            CRefPtr<CPlanarRGBImage<std::uint16_t>> image(new CPlanarRGBImage<std::uint16_t>(3));
            return CRefPtr<IImageReference>(new CImageReference<std::uint16_t>(std::move(image), type));
        }
        default:
            throw NewError<CImageManagerError>(nullptr, kFile, __LINE__,
                                               "Image manager asked to create unsupported image type.");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CImageManagerError>(
            kFile, __LINE__, "Tried to create the specified image type in method CreateImage()");
    }
}

std::int32_t CImageManager::FileTypeOfPath(const char* path)
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
    VALIDATE_POINTER_VX_v2(factory.Get(), 1);
    CRefPtr<IPlatformFileManager> files(factory->CreateFileManager());
    VALIDATE_POINTER_VX_v2(files.Get(), 1);
    CStaticText extension;
    if (!files->ExtractFileExt(path, extension))
    {
        throw NewError<CImageManagerError>(nullptr, kFile, __LINE__,
                                           "Unable to extract filepath from filename \"%s\"", path);
    }
    const char* text = extension.GetText();
    static constexpr struct
    {
        const char* extension;
        std::int32_t type;
    } kKnown[] = {{"bmp", eImageTypeRGBPadded}, {"png", eImageTypePNG}, {"jpg", eImageTypeBGR}};
    for (const auto& known : kKnown)
    {
        if (::strcasecmp(text, known.extension) == 0)
        {
            return known.type;
        }
    }
    throw NewError<CImageManagerError>(nullptr, kFile, __LINE__, "Unsupported file type extension: \"%s\"",
                                       text);
}

CRefPtr<IImageFileHandler> CImageManager::HandlerOf(std::int32_t fileType) const
{
    VALIDATE_POINTER_VX_v2(m_handlers.Get(), 1);
    CRefPtr<IImageFileHandler> handler = m_handlers->Get(fileType);
    VALIDATE_POINTER_VX_v2(handler.Get(), 1);
    return handler;
}

CRefPtr<IImageReference> CImageManager::ReadImageFromFile(const char* path, std::int32_t imageType,
                                                          std::int32_t fileType)
{
    try
    {
        const std::int32_t type = fileType != 0 ? fileType : FileTypeOfPath(path);
        CRefPtr<IImageReference> image;
        return HandlerOf(type)->ReadImageFromFile(image, path, imageType, type);
    }
    catch (...)
    {
        throw WrapCurrentError<CImageManagerError>(
            kFile, __LINE__,
            FormatText("Tried to read the image from a file \"%s\"in method ReadImageFromFile()", path)
                .c_str());
    }
}

void CImageManager::WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType)
{
    try
    {
        HandlerOf(fileType)->WriteImageToFile(image, path, fileType);
    }
    catch (...)
    {
        throw WrapCurrentError<CImageManagerError>(
            kFile, __LINE__,
            FormatText("Tried to write the image to a file \"%s\" in method WriteImageToFile()", path)
                .c_str());
    }
}

void CImageManager::RegisterFileHandler(IImageFileHandler* handler, std::int32_t fileType)
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_handlers.Get(), 1);
        VALIDATE_POINTER_VX_v2(handler, 1);
        m_handlers->Put(fileType, CRefPtr<IImageFileHandler>::FromBorrowed(handler));
    }
    catch (...)
    {
        throw WrapCurrentError<CImageManagerError>(
            kFile, __LINE__, "Tried to register a new type of file handler in method RegisterFileHandler()");
    }
}
