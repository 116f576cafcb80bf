#include "shared/imaging/JpegFileHandler.h"

#include "shared/imaging/IImage.h"
#include "shared/imaging/IImageReference.h"
#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegCodec.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/platform/FileDescriptor.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <csetjmp>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "JpegFileHandler";
constexpr const char* kUnsupportedType = "Unsupported image type (only 8-bit RGB + RGBA are supported).";
constexpr const char* kLibraryFailed = "Failure while using JPEG library.";

// Where red, green and blue sit in a pixel of an interleaved image type.
struct SPixelLayout
{
    std::uint32_t bytesPerPixel;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t rowAlignment;
};

SPixelLayout LayoutOf(std::int32_t type)
{
    switch (type)
    {
    case eImageTypeRGBPadded:
        return {3, 0, 1, 2, 4};
    case eImageTypeBGR:
        return {3, 2, 1, 0, 1};
    default:
        return {4, 2, 1, 0, 1};
    }
}

SJpegPixels InterlacedPixels(std::uint8_t* buffer, const SPixelLayout& layout, std::size_t pitch)
{
    return SJpegPixels{buffer + layout.red,
                       buffer + layout.green,
                       buffer + layout.blue,
                       layout.bytesPerPixel == 4 ? buffer + 3 : nullptr,
                       layout.bytesPerPixel,
                       pitch,
                       true};
}

// The libjpeg objects live on the heap (they are large) and are destroyed with their owner, also
// when an error leaves the function that made them.
struct SReaderDeleter
{
    void operator()(SJpegReader* reader) const
    {
        JpegDestroyReader(*reader);
        delete reader;
    }
};
struct SWriterDeleter
{
    void operator()(SJpegWriter* writer) const
    {
        JpegDestroyWriter(*writer);
        delete writer;
    }
};

[[noreturn]] void RaiseStatus(EJpegStatus status, const SJpegErrorRecord& record, int line)
{
    CJpegFileHandlerError* error = nullptr;
    switch (status)
    {
    case EJpegStatus::UnsupportedColour:
        error = NewError<CJpegFileHandlerError>(
            nullptr, kFile, line,
            "The JPEG file holds CMYK or other colour that has no red, green and blue; it cannot be read.");
        break;
    case EJpegStatus::Truncated:
        error = NewError<CJpegFileHandlerError>(nullptr, kFile, line,
                                                "The JPEG file ends before its image data is complete.");
        break;
    case EJpegStatus::CorruptData:
        error = NewError<CJpegFileHandlerError>(nullptr, kFile, line,
                                                "The JPEG file's image data is damaged: %s", record.text);
        break;
    case EJpegStatus::NoRowBuffer:
        error =
            NewError<CJpegFileHandlerError>(nullptr, kFile, line, "Couldn't allocate JPEG output buffer.");
        break;
    default:
        // Callers match this text; libjpeg's own message code travels with it, and its words go to
        // the debug output.
        error = NewError<CJpegFileHandlerError>(nullptr, kFile, line, "%s", kLibraryFailed);
        error->SetCode(record.manager.msg_code);
        if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
        {
            debugOutput->RecordComment("CJpegFileHandler", "libjpeg: %s", record.text);
        }
        break;
    }
    throw error;
}

// Reports an assumption that failed as a warning and goes on.
void WarnAssumption(const char* text)
{
    CError* warning = NewError<CError>(nullptr, kFile, __LINE__, "%s", text);
    warning->HandleTyped("warning", "Unknown");
    delete warning;
}

std::uint64_t DecodedBytes(std::int32_t type, std::uint64_t width, std::uint64_t height)
{
    const SPixelLayout layout = LayoutOf(type);
    const std::uint64_t row =
        (width * layout.bytesPerPixel + layout.rowAlignment - 1) / layout.rowAlignment * layout.rowAlignment;
    return row * height;
}
} // namespace

void CJpegFileHandler::OnJpegError(jpeg_common_struct* common)
{
    auto* record = reinterpret_cast<SJpegErrorRecord*>(common->err);
    record->manager.format_message(common, record->text);
    std::longjmp(record->jump, 1);
}

CRefPtr<IImageReference> CJpegFileHandler::ReadImageFromFile(CRefPtr<IImageReference>& image,
                                                             const char* path, std::int32_t imageType,
                                                             std::int32_t)
{
    try
    {
        if (imageType < eImageTypeRGBPadded || imageType > eImageTypeBGRA)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__, "%s", kUnsupportedType);
        }
        const std::string native = NativePath::ResolveCase(path);
        CFileDescriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.Get() < 0)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__,
                                                  "Couldn't open the image to read it from file.");
        }
        try
        {
            return ReadFromOpenedFile(image, file.Get(), imageType);
        }
        catch (CError* error)
        {
            throw NewError<CJpegFileHandlerError>(error, kFile, __LINE__,
                                                  "Tried to read a PNG from an already open file.");
        }
        catch (...)
        {
            DiscardCurrentError();
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__,
                                                  "Unknown error reading data from PNG file.");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CJpegFileHandlerError>(
            kFile, __LINE__,
            FormatText("Tried to read a JPEG from \"%s\" in method ReadImageFromFile()", path).c_str());
    }
}

CRefPtr<IImageReference> CJpegFileHandler::ReadFromOpenedFile(CRefPtr<IImageReference>& image, int descriptor,
                                                              std::int32_t imageType)
{
    try
    {
        image = nullptr;
        if (imageType < eImageTypeRGBPadded || imageType > eImageTypeBGRA)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__, "%s", kUnsupportedType);
        }
        const SPixelLayout layout = LayoutOf(imageType);
        std::unique_ptr<SJpegReader, SReaderDeleter> reader(new SJpegReader{});
        EJpegStatus status = JpegReadHeader(*reader, descriptor);
        if (status != EJpegStatus::Ok)
        {
            RaiseStatus(status, reader->error, __LINE__);
        }
        const std::uint32_t width = reader->info.image_width;
        const std::uint32_t height = reader->info.image_height;
        if (DecodedBytes(imageType, width, height) > kMaxImageBytes)
        {
            throw NewError<CJpegFileHandlerError>(
                nullptr, kFile, __LINE__,
                "The JPEG image (%u x %u) is larger than the %llu MiB an image read from a file may take.",
                width, height, static_cast<unsigned long long>(kMaxImageBytes >> 20));
        }

        CRefPtr<IImageReference> created;
        try
        {
            CRefPtr<IImageManager> manager = SystemGetImageManager();
            if (!manager)
            {
                manager = new CImageManager();
            }
            created = manager->CreateImage(imageType, width, height, true);
            VALIDATE_POINTER_VX_v2(created.Get(), 1);
        }
        catch (...)
        {
            throw WrapCurrentError<CJpegFileHandlerError>(
                kFile, __LINE__,
                FormatText("Couldn't allocate memory for JPEG image (%d x %d).", static_cast<int>(width),
                           static_cast<int>(height))
                    .c_str());
        }
        CRefPtr<IImage<std::uint8_t>> pixels;
        created->GetImage(pixels);
        std::uint8_t* buffer = pixels ? pixels->GetBuffer() : nullptr;
        if (!buffer)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Assumption (pMemory != NULL) failed.");
        }
        status = JpegReadPixels(*reader, InterlacedPixels(buffer, layout, pixels->GetPitch()));
        if (status != EJpegStatus::Ok)
        {
            RaiseStatus(status, reader->error, __LINE__);
        }
        image = created;
        return image;
    }
    catch (...)
    {
        throw WrapCurrentError<CJpegFileHandlerError>(
            kFile, __LINE__, "Tried to read a JPEG from an opened file in method ReadFromOpenedFile()");
    }
}

void CJpegFileHandler::WriteImageToFile(IImageReference* image, const char* path, std::int32_t)
{
    try
    {
        if (!image)
        {
            WarnAssumption("Assumption (pImageRef.IsSet()) failed.");
            ThrowNullPointer("NULL pointer in VALIDATE_POINTER_VX");
        }
        const std::int32_t type = image->GetImageType();
        if (type < eImageTypeRGBPadded || type > eImageTypePNG)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__, "%s", kUnsupportedType);
        }
        // A user's file: the new version goes beside it and replaces it only once complete.
        CReplacementFile file(NativePath::Normalize(path));
        if (file.Create() != 0)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__,
                                                  "Couldn't write to JPEG file. Bad path or access denied.");
        }
        try
        {
            WriteToOpenedFile(image, file.GetDescriptor());
            const int result = file.Commit();
            if (result != 0)
            {
                throw NewError<CJpegFileHandlerError>(
                    nullptr, kFile, __LINE__,
                    "Couldn't put the written JPEG file in place of the old one. Error: %x", result);
            }
        }
        catch (CError* error)
        {
            file.Discard();
            throw NewError<CJpegFileHandlerError>(error, kFile, __LINE__,
                                                  "Failed to write to the JPEG file.");
        }
        catch (...)
        {
            file.Discard();
            DiscardCurrentError();
            throw NewError<CJpegFileHandlerError>(
                nullptr, kFile, __LINE__, "Couldn't write to the JPEG file b/c of an unknown (...) error.");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CJpegFileHandlerError>(
            kFile, __LINE__,
            FormatText("Tried to write an image to file \"%s\" in method WriteImageToFile()", path).c_str());
    }
}

void CJpegFileHandler::WriteToOpenedFile(IImageReference* image, int descriptor)
{
    try
    {
        VALIDATE_POINTER_VX_v2(image, 1);
        const std::int32_t type = image->GetImageType();
        if (type < eImageTypeRGBPadded || type > eImageTypePNG)
        {
            throw NewError<CJpegFileHandlerError>(nullptr, kFile, __LINE__, "%s", kUnsupportedType);
        }
        CRefPtr<IImage<std::uint8_t>> pixels;
        image->GetImage(pixels);
        VALIDATE_POINTER_VX_v2(pixels.Get(), 1);
        std::uint8_t* buffer = pixels->GetBuffer();
        if (!buffer)
        {
            WarnAssumption("Assumption (pMemory != NULL) failed.");
            throw NewError<CError>(nullptr, kFile, __LINE__, "null memory from image object");
        }
        SJpegPixels source{};
        if (type == eImageTypePNG)
        {
            // Planar images name their planes by colour id; plane order is no promise.
            auto* planar = dynamic_cast<CPlanarRGBImage<std::uint8_t>*>(pixels.Get());
            std::uint8_t* red = planar ? planar->GetPlaneByColorId(eColorIdRed) : nullptr;
            std::uint8_t* green = planar ? planar->GetPlaneByColorId(eColorIdGreen) : nullptr;
            std::uint8_t* blue = planar ? planar->GetPlaneByColorId(eColorIdBlue) : nullptr;
            if (!red || !green || !blue)
            {
                throw NewError<CJpegFileHandlerError>(
                    nullptr, kFile, __LINE__, "The planar image has no red, green and blue planes to write.");
            }
            source = SJpegPixels{red, green, blue, nullptr, 1, pixels->GetPitch(), false};
        }
        else
        {
            source = InterlacedPixels(buffer, LayoutOf(type), pixels->GetPitch());
        }
        std::unique_ptr<SJpegWriter, SWriterDeleter> writer(new SJpegWriter{});
        const EJpegStatus status =
            JpegWriteImage(*writer, descriptor, source, pixels->GetWidth(), pixels->GetHeight(), kQuality);
        if (status != EJpegStatus::Ok)
        {
            RaiseStatus(status, writer->error, __LINE__);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CJpegFileHandlerError>(
            kFile, __LINE__,
            "Tried to write a JPEG to a file that's already been opened in "
            "method CJpegFileHandler::WriteToOpenedFile()");
    }
}
