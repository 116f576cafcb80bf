#pragma once

#include "shared/imaging/IImageFileHandler.h"
#include "shared/system/Error.h"

#include <cstdint>

struct jpeg_common_struct;

ORVELLE_DECLARE_ERROR(CJpegFileHandlerError, CError);

// Reads JPEG files into 8-bit interleaved images (types 1 to 3) and writes 8-bit images (types 1 to
// 4) as three-component JPEG files of quality 85. Keeps no state: calls may run on several threads.
//
// Reading refuses images whose decoded size is above kMaxImageBytes, CMYK and YCCK files, and files
// that end early or whose image data is damaged. Writing replaces the file only once the new one is
// complete and on disk.
class CJpegFileHandler : public virtual CRefCounted, public IImageFileHandler
{
public:
    // The largest image a read may create: a file declares its size in its header and must not be
    // able to make us allocate more than this. 512 MiB hold 178 megapixels of three channels.
    static constexpr std::uint64_t kMaxImageBytes = 512ULL << 20;
    static constexpr int kQuality = 85;

    CJpegFileHandler() = default;

    CRefPtr<IImageReference> ReadImageFromFile(CRefPtr<IImageReference>& image, const char* path,
                                               std::int32_t imageType, std::int32_t fileType) override;
    void WriteImageToFile(IImageReference* image, const char* path, std::int32_t fileType) override;

    CRefPtr<IImageReference> ReadFromOpenedFile(CRefPtr<IImageReference>& image, int descriptor,
                                                std::int32_t imageType);
    void WriteToOpenedFile(IImageReference* image, int descriptor);

    // libjpeg's error exit: jumps back to the function that called libjpeg; never returns.
    [[noreturn]] static void OnJpegError(jpeg_common_struct* common);
};
